/*
 * Checks the variable set held by sXPEnvironment: names and values go in through set, parseLine, a
 * whole-map replacement or the running process, and come out through get, variables() or the flat
 * block from toBlock. Two of the tests reach beyond their own objects, into the environment of the
 * process and the single sXPProcessEnvironment, and they unset or destroy what they put there. The
 * last test covers copyVariableMap and releaseVariableMap, where nodes of a released map may serve
 * a later copy, so it compares complete maps after each reuse.
 */
#include "foundation/byte_buffer.h"
#include "foundation/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The block starts with old text, so the comparison also shows that toBlock replaces the content
// instead of appending to it. The result is copied into a string because the block ends with this
// function.
std::string blockOf(const sXPEnvironment& env, ereturnvalue expected)
{
    sXPByteBuffer block;
    block.appendString("stale");
    EXPECT_EQ(env.toBlock(block), expected);
    return std::string(block.view());
}

}  // namespace

TEST(Environment, NamesAreUpperCasedAndEmptyValuesRemove)
{
    sXPEnvironment env;
    env.set("path", "x");
    std::string value = "unchanged";
    EXPECT_EQ(env.get("PATH", value), rvOK);
    EXPECT_EQ(value, "x");
    EXPECT_EQ(env.get("Path", value), rvOK);

    env.set("PATH", "");
    // Reset first, so the check after the failed get proves that a missing name leaves the
    // caller's value alone.
    value = "unchanged";
    EXPECT_EQ(env.get("PATH", value), rvEmpty);
    EXPECT_EQ(value, "unchanged");
    EXPECT_TRUE(env.isEmpty());

    env.set("PATH", "", true);
    EXPECT_EQ(env.get("path", value), rvOK);
    EXPECT_EQ(value, "");
    // The length has to be given, as the text would otherwise end at its first NUL. It is 5
    // characters for "PATH=", one NUL that ends the entry and two that close the block, 8 in all.
    EXPECT_EQ(blockOf(env, rvOK), std::string("PATH=\0\0\0", 8));

    // An empty name is ignored without disturbing the set: PATH from the step above is still the
    // one entry.
    env.set("", "ignored");
    EXPECT_EQ(env.variables().size(), 1U);
}

TEST(Environment, BlockIsInNameOrderWithTwoClosingNuls)
{
    sXPEnvironment env;
    // An empty set still yields the two closing NULs, while the return value says there was
    // nothing to write.
    EXPECT_EQ(blockOf(env, rvEmpty), std::string("\0\0", 2));
    env.set("B", "2");
    env.set("A", "1");
    env.set("a_b", "3");
    env.set("ab", "4");  // byte order: 'B' (0x42) before '_' (0x5F)
    // 4 + 5 + 6 + 4 bytes for the entries with their NULs, plus 2 closing ones, make 21.
    EXPECT_EQ(blockOf(env, rvOK), std::string("A=1\0AB=4\0A_B=3\0B=2\0\0\0", 21));
}

TEST(Environment, ParseLineSplitsAtTheFirstEquals)
{
    struct Case {
        const char* line;
        const char* name;   // nullptr: nothing is kept
        const char* value;
    };
    const Case cases[] = {
        {"a=b=c", "A", "b=c"},
        {"=C:=C:\\x", nullptr, nullptr},  // empty name
        {"NOVALUE", nullptr, nullptr},
        {"EMPTY=", nullptr, nullptr},
        {"sp ace= v ", "SP ACE", " v "},
    };
    for (const auto& c : cases) {
        sXPEnvironment env;
        env.parseLine(c.line);
        // A line that keeps nothing must leave the set empty, so no half-parsed name may remain
        // either.
        if (c.name == nullptr) {
            EXPECT_TRUE(env.isEmpty()) << c.line;
            continue;
        }
        std::string value;
        EXPECT_EQ(env.get(c.name, value), rvOK) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(Environment, AssignReplacesTheWholeSet)
{
    sXPEnvironment env;
    env.set("OLD", "1");
    sXPEnvironment other;
    other.set("NEW", "2");
    env.assign(other);
    EXPECT_EQ(env.variables(), other.variables());

    // Unlike set, assignMap takes names without upper-casing them, so the key is checked directly
    // in the map.
    env.assignMap({{"lower", "kept as given"}});
    std::string value;
    EXPECT_EQ(env.get("NEW", value), rvEmpty);
    ASSERT_EQ(env.variables().size(), 1U);
    EXPECT_EQ(env.variables().begin()->first, "lower");

    // merge and mergeMap are the same operations under the engine's names.
    env.merge(other);
    EXPECT_EQ(env.variables(), other.variables());
    env.mergeMap({{"A", "1"}});
    // NEW is gone after mergeMap, which shows that the new map replaces the old one and is not
    // added to it.
    EXPECT_EQ(env.get("NEW", value), rvEmpty);
    EXPECT_EQ(env.get("A", value), rvOK);
}

TEST(Environment, LoadsTheRunningProcess)
{
    ::setenv("LWWS_ENV_TEST_VALUE", "a=b", 1);
    ::setenv("LWWS_ENV_TEST_EMPTY", "", 1);
    sXPEnvironment env;
    // This entry exists only in the object, so its absence after loading shows that the load
    // replaces the set.
    env.set("STALE", "1");
    EXPECT_EQ(env.loadFromProcess(), rvOK);
    std::string value;
    EXPECT_EQ(env.get("lwws_env_test_value", value), rvOK);
    EXPECT_EQ(value, "a=b");
    EXPECT_EQ(env.get("LWWS_ENV_TEST_EMPTY", value), rvEmpty);
    EXPECT_EQ(env.get("STALE", value), rvEmpty);
    ::unsetenv("LWWS_ENV_TEST_VALUE");
    ::unsetenv("LWWS_ENV_TEST_EMPTY");
}

TEST(Environment, ProcessCopyIsMadeOnceForThreadsThatComeTogether)
{
    // Drops a copy that earlier code may have made, so that the first call to instance() happens
    // inside the race below.
    sXPProcessEnvironment::destroyInstance();
    constexpr int kThreads = 16;
    std::vector<const sXPProcessEnvironment*> seen(kThreads, nullptr);
    std::vector<sXPEnvironment> copies(kThreads);
    // Works as a starting gate: each thread counts itself in and spins until the number reaches 0,
    // so all 16 reach instance() at nearly the same moment.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            // Both vectors have their full size before the threads start and each thread writes
            // only its own element, so these writes need no lock.
            seen[i] = &sXPProcessEnvironment::instance();
            copies[i].loadProcessEnvironment();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<const sXPProcessEnvironment*>(seen.begin(), seen.end()).size(), 1U);
    sXPEnvironment direct;
    direct.loadFromProcess();
    for (const auto& copy : copies)
        EXPECT_EQ(copy.variables(), direct.variables());
    sXPProcessEnvironment::destroyInstance();
}

TEST(VariableMapReuse, ACopyHoldsExactlyItsSourceWhateverNodesItReuses)
{
    using Map = std::map<std::string, std::string>;
    // 40 characters do not fit the in-place storage of the common std::string implementations, so
    // reused nodes carry heap-held text as well as short text.
    const std::string longText(40, 'x');
    const Map big = {{"A", longText}, {"B_LONGER_THAN_SIXTEEN", longText}, {"C", "c"}, {"D", "d"}};
    const std::vector<Map> sources = {{{"B_LONGER_THAN_SIXTEEN", "short"}}, {}, big, {{"A", "1"}, {"E", "e"}}};
    for (int round = 0; round < 3; ++round) {
        for (const Map& source : sources) {
            // Filling and releasing a map first offers used nodes to the copy that follows. The
            // sources need fewer nodes than that, none, the same number, or a name the old nodes
            // never had.
            Map fuller;
            copyVariableMap(fuller, big);
            releaseVariableMap(fuller);
            EXPECT_TRUE(fuller.empty()) << "a given-back map is empty";
            Map target;
            copyVariableMap(target, source);
            EXPECT_EQ(target, source);
            copyVariableMap(target, target);
            EXPECT_EQ(target, source) << "a copy onto itself keeps it";
        }
    }
    // Variables added one by one land in given-back nodes with new names and values.
    for (int round = 0; round < 3; ++round) {
        Map fuller;
        copyVariableMap(fuller, big);
        releaseVariableMap(fuller);
        sXPEnvironment env;
        env.set("b_longer_than_sixteen", "v");
        env.set("q", longText);
        env.set("gone", "1");
        env.set("gone", "");
        env.set("kept", "", true);
        env.set("q", "again");
        // The entry "gone" was set and then removed by an empty value, "kept" stays empty because
        // of the third argument, and "q" holds its second value with nothing left of the 40
        // characters.
        EXPECT_EQ(env.variables(), (Map{{"B_LONGER_THAN_SIXTEEN", "v"}, {"KEPT", ""}, {"Q", "again"}}));
        Map copy;
        copyVariableMap(copy, big);
        EXPECT_EQ(copy, big);
    }
    // Another thread's maps are its own.
    std::thread other([&] {
        Map target;
        copyVariableMap(target, sources[0]);
        EXPECT_EQ(target, sources[0]);
        releaseVariableMap(target);
    });
    other.join();
}
