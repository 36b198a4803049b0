/*
 * Checks the process-wide store of named texts, first from one thread and then from four at once.
 * Each test reaches the store through instance() and ends with destroyInstance(), so no names
 * carry over to whichever test runs next.
 */
#include "script/global_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GlobalVariables, SetGetAndRestart) {
    sScriptGlobalVariables& globals = sScriptGlobalVariables::instance();
    EXPECT_EQ(&globals, &sScriptGlobalVariables::instance());
    // The text starts as stale so that a failed get is seen to empty it, for an unknown name and
    // for an empty one.
    std::string value = "stale";
    EXPECT_EQ(globals.get("never", value), rvNotFound);
    EXPECT_EQ(value, "");
    EXPECT_EQ(globals.set("", "x"), rvEmpty);
    value = "stale";
    EXPECT_EQ(globals.get("", value), rvEmpty);
    EXPECT_EQ(value, "");
    EXPECT_EQ(globals.set("Count", "1"), rvOK);
    EXPECT_EQ(globals.set("Count", "2"), rvOK);
    EXPECT_EQ(globals.set("count", "other"), rvOK);
    EXPECT_EQ(globals.get("Count", value), rvOK);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(globals.get("count", value), rvOK);
    EXPECT_EQ(value, "other");
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // end after the a.
    EXPECT_EQ(globals.set("bytes", std::string("a\0b", 3)), rvOK);
    EXPECT_EQ(globals.get("bytes", value), rvOK);
    EXPECT_EQ(value, std::string("a\0b", 3));
    // A stop of the server empties the store; the end of the program deletes it.
    globals.clear();
    EXPECT_EQ(globals.get("Count", value), rvNotFound);
    globals.set("left", "1");
    sScriptGlobalVariables::destroyInstance();
    EXPECT_EQ(sScriptGlobalVariables::instance().get("left", value), rvNotFound);
    sScriptGlobalVariables::destroyInstance();
}

TEST(GlobalVariables, ThreadsShareOneStore) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            sScriptGlobalVariables& globals = sScriptGlobalVariables::instance();
            std::string name = "thread" + std::to_string(t), value;
            // A thread's own name has a single writer, so the value read back must be i. The
            // shared name has four writers, so its final text is checked just for the thread
            // prefix.
            for (int i = 0; i < 500; ++i) {
                globals.set(name, std::to_string(i));
                globals.set("shared", name);
                EXPECT_EQ(globals.get(name, value), rvOK);
                EXPECT_EQ(value, std::to_string(i));
            }
        });
    for (std::thread& t : threads) t.join();
    std::string value;
    EXPECT_EQ(sScriptGlobalVariables::instance().get("shared", value), rvOK);
    EXPECT_EQ(value.rfind("thread", 0), 0u);
    sScriptGlobalVariables::destroyInstance();
}

}  // namespace
