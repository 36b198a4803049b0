/*
 * Checks when a page's compiled program may be used again instead of being compiled anew. A job
 * keeps its program in a store shared by the whole process, and a later job for the same path uses
 * it as long as the stamps of the page and its includes still match the files. The tests run a
 * page, change something on disk, run it again and compare both the body and whether the kept
 * program ran. Since the store outlives a test, it is emptied around each one.
 */
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serverscript/script_host_module.h"
#include "serverscript/script_program_store.h"
#include "tests/serverscript/script_file_fixture.h"

namespace {

class ScriptProgramStoreTest : public ScriptFileTest {
protected:
    // The base class makes the folder and has to be called explicitly. Entries left by an earlier
    // test would upset the checks on the store's size.
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        store().clear();
    }
    void TearDown() override
    {
        store().clear();
        ScriptFileTest::TearDown();
    }
    static sScriptProgramStore& store() { return sScriptProgramStore::instance(); }

    // One request's run of the page: its body, and whether the kept program ran.
    static std::string run(const std::string& path, bool* fromStore = nullptr)
    {
        // Each call builds a new job, so only the store can carry anything from one run to the
        // next.
        sScriptJob job;
        job.scriptPath = path;
        job.run();
        // The pointer is set only when a kept program was used; it stays null in the run that
        // compiles the page and keeps it.
        if (fromStore != nullptr)
            *fromStore = job.storedProgram != nullptr;
        return outputBody(job);
    }

    // Builds an entry with nothing but the stamp of its page, which is enough for the keep and
    // find calls of the tests.
    static std::shared_ptr<sStoredScriptProgram> entryFor(const std::string& path)
    {
        auto entry = std::make_shared<sStoredScriptProgram>();
        entry->page = sScriptFileStamp::take(path);
        return entry;
    }
};

TEST_F(ScriptProgramStoreTest, EveryStatusFieldTellsAChangedFile)
{
    sOSPathStatus kept;
    kept.type = eOSPathType::file;
    kept.size = 10;
    kept.modifiedSeconds = 100;
    kept.modifiedNanoseconds = 5;
    kept.changedSeconds = 200;
    kept.changedNanoseconds = 7;
    kept.inode = 42;
    kept.device = 3;
    EXPECT_TRUE(sameFileStatus(kept, kept));
    // Each change touches a single field, and the loop starts from a new copy of kept, so a field
    // left out of the comparison would show up by its index.
    const std::vector<std::function<void(sOSPathStatus&)>> changes = {
        [](sOSPathStatus& s) { s.type = eOSPathType::directory; },
        [](sOSPathStatus& s) { s.size += 1; },
        [](sOSPathStatus& s) { s.modifiedSeconds += 1; },
        [](sOSPathStatus& s) { s.modifiedNanoseconds += 1; },
        [](sOSPathStatus& s) { s.changedSeconds += 1; },
        [](sOSPathStatus& s) { s.changedNanoseconds += 1; },
        [](sOSPathStatus& s) { s.inode += 1; },
        [](sOSPathStatus& s) { s.device += 1; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        sOSPathStatus now = kept;
        changes[k](now);
        EXPECT_FALSE(sameFileStatus(kept, now));
    }
    sOSPathStatus missing;
    EXPECT_FALSE(sameFileStatus(missing, missing)) << "a missing file never matches";
}

TEST_F(ScriptProgramStoreTest, AChangeToThePageOrAnIncludeCompilesAgain)
{
    // The outer angle brackets are page text, so the body is "<", the include's i1, the page's p1
    // and ">".
    const std::string page = write("page.wlw", "<<?lwl\n#include \"inc.wlw\"\necho(\"p1\"); ?>>");
    const std::string include = write("inc.wlw", "echo(\"i1\");");
    bool fromStore = true;
    EXPECT_EQ(run(page, &fromStore), "<i1p1>");
    EXPECT_FALSE(fromStore);
    EXPECT_EQ(run(page, &fromStore), "<i1p1>");
    EXPECT_TRUE(fromStore);

    // Same size, a modification time a whole second later.
    write("inc.wlw", "echo(\"i2\");");
    // The new content has the same length, and two quick writes may get the same time on a coarse
    // file clock. Moving the time by a second makes the change certain to show.
    age(include, 1);
    EXPECT_EQ(run(page, &fromStore), "<i2p1>");
    EXPECT_FALSE(fromStore);
    EXPECT_EQ(run(page, &fromStore), "<i2p1>");
    EXPECT_TRUE(fromStore);

    // A new file under the include's name, with the old one's times: another inode.
    const auto when = std::filesystem::last_write_time(include);
    write("inc.new", "echo(\"i3\");");
    std::filesystem::last_write_time(folder / "inc.new", when);
    std::filesystem::rename(folder / "inc.new", include);
    EXPECT_EQ(run(page, &fromStore), "<i3p1>");
    EXPECT_FALSE(fromStore);

    write("page.wlw", "<<?lwl\n#include \"inc.wlw\"\necho(\"p2\"); ?>>");
    age(page, 1);
    EXPECT_EQ(run(page, &fromStore), "<i3p2>");
    EXPECT_FALSE(fromStore);

    // An include that is gone is an error again, not the kept program.
    std::filesystem::remove(include);
    EXPECT_NE(run(page, &fromStore).find("Include file error"), std::string::npos);
    EXPECT_FALSE(fromStore);
    // The failed compile was not kept, and the entry that no longer matched is gone as well.
    EXPECT_EQ(store().size(), 0u);
}

TEST_F(ScriptProgramStoreTest, ATwinThatAppearsIsChosenOverTheKeptPage)
{
    const std::string page = write("index.wlw", "<?lwl echo(\"page\"); ?>");
    EXPECT_EQ(run(page), "page");
    EXPECT_EQ(run(page), "page");
    // The twin has the page's name with another extension. Its image is one block that echoes twin
    // between the pieces "<" and ">", so the body tells which file ran.
    const std::string twin = write("index.clw", compiledScript({"<", ">"}, codeImage({"echo(\"twin\");"}),
                                                               "1\tindex.wlw\n"));
    // Makes the twin clearly newer than the page.
    age(twin, 2);
    EXPECT_EQ(run(page), "<twin>");
}

TEST_F(ScriptProgramStoreTest, EachRunOfAKeptProgramHasItsOwnGlobalsAndOutputs)
{
    // The unset $n counts as 0, so a run gives 1 and then 1 * 10 = 10. If globals survived in the
    // kept program, the second run would give a2b20c.
    const std::string page = write("count.wlw", "a<?lwl $n = $n + 1; echo($n); ?>b<?lwl echo($n * 10); ?>c");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(run(page), "a1b10c");
    EXPECT_EQ(store().size(), 1u);
}

TEST_F(ScriptProgramStoreTest, APageWithErrorsIsNeverKept)
{
    const std::string page = write("bad.wlw", "x<?lwl echo(; ?>y");
    // The second round would find the program if the first had kept it.
    for (int k = 0; k < 2; ++k) {
        bool fromStore = true;
        EXPECT_NE(run(page, &fromStore).find("Compilation error"), std::string::npos);
        EXPECT_FALSE(fromStore);
    }
    EXPECT_EQ(store().size(), 0u);
}

TEST_F(ScriptProgramStoreTest, TheLeastRecentlyUsedLeavesFirst)
{
    // A store of its own with room for two entries, apart from the shared one.
    sScriptProgramStore bounded(2);
    const std::string a = write("a.wlw", "a");
    const std::string b = write("b.wlw", "b");
    const std::string c = write("c.wlw", "c");
    bounded.keep(entryFor(a));
    bounded.keep(entryFor(b));
    // Finding an entry counts as using it. The order becomes b, a, so keeping c pushes out b and
    // leaves a and c.
    EXPECT_NE(bounded.find(sScriptFileStamp::take(a)), nullptr);  // b is now the older
    bounded.keep(entryFor(c));
    EXPECT_EQ(bounded.size(), 2u);
    EXPECT_NE(bounded.find(sScriptFileStamp::take(a)), nullptr);
    EXPECT_EQ(bounded.find(sScriptFileStamp::take(b)), nullptr);
    EXPECT_NE(bounded.find(sScriptFileStamp::take(c)), nullptr);
    // Keeping a page again replaces its entry.
    bounded.keep(entryFor(c));
    EXPECT_EQ(bounded.size(), 2u);
}

TEST_F(ScriptProgramStoreTest, TheHostsStopEmptiesTheStore)
{
    run(write("page.wlw", "<?lwl echo(1); ?>"));
    EXPECT_EQ(store().size(), 1u);
    sScriptHostModule host;
    // The host was never started; its shutdown empties the shared store all the same.
    EXPECT_EQ(host.shutdown(), rvOK);
    EXPECT_EQ(store().size(), 0u);
}

}  // namespace
