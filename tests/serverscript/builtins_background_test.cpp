/*
 * Compiles short scripts and checks how the builtins that start jobs, sleep and wait behave, both
 * in a run to the end and in slices. A test plays the worker: slice() runs the script until it
 * ends, waits or uses up its instructions, and pass() makes one scheduler step. While a script
 * waits, pendingWait holds the id of the wait object and createdWaits the objects its interpreter
 * still owns. The fixture replaces the shared scheduler around each test and gives it a clock that
 * moves only when a test adds to fakeNow.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/byte_buffer.h"
#include "foundation/signal_event.h"
#include "script/compiler.h"
#include "script/script_program.h"
#include "serverscript/builtins_background.h"
#include "serverscript/scheduler.h"
#include "serverscript/server_interpreter.h"
#include "serverscript/wait_clock.h"
#include "tests/serverscript/script_file_fixture.h"

namespace {

// Not set back between tests, so a test may rely only on the time it adds, not on the value
// itself.
sXPFileTime fakeNow{133000000000000000};
sXPFileTime fakeClock()
{
    return fakeNow;
}

// One script compiled with the server builtins and run either to its end (as
// for a web request) or slice by slice (as a background job, driven here by
// the test), in a site whose root is the test's folder.
struct ServerScript {
    // Declared before interpreter and so destroyed after it, because attachProgram gives the
    // interpreter this object's address.
    sScriptProgram program;
    sScriptServerInterpreter interpreter;
    std::string message;

    // Leaves the script ready to run but runs nothing. On a compile error it returns before
    // attaching the program, with the compiler's text in message. The variables stand in for a
    // request's environment, from which run() and runandwait() work out paths.
    ereturnvalue compile(const std::string& source, const std::map<std::string, std::string>& variables)
    {
        std::vector<sXPByteBuffer> sources(1);
        sources[0].assignString(source);
        std::vector<sXPByteBuffer> errors(1);
        std::vector<std::int32_t> lines;
        std::vector<std::string> files;
        const ereturnvalue compiled = sScriptCompiler::instance().compile(
            &interpreter, &program, {1}, {1}, {1}, sources, errors, lines, files, "/site/dir/main.wlw");
        message = errors[0].view();
        if (compiled != rvOK)
            return compiled;
        interpreter.attachProgram(&program);
        interpreter.setEnvironment(variables);
        return rvOK;
    }
    ereturnvalue runToEnd()
    {
        message.clear();
        return interpreter.runToEnd(message);
    }
    // Pass true for a script's first slice and false to resume it. The result is rvOK at the end,
    // rvWait when suspended on pendingWait, and rvIncomplete when the instruction allowance ran
    // out first.
    ereturnvalue slice(bool first)
    {
        return interpreter.run(message, sScriptScheduler::sliceInstructions, first);
    }
    // Globals take slots in the order the source first names them, from 1.
    std::int32_t global(std::int32_t slot) { return interpreter.globals[slot].asInt(); }
};

class BackgroundBuiltinsTest : public ScriptFileTest {
protected:
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        // A scheduler left from earlier would bring its jobs and waits into this test. The fake
        // clock is set before the new one is made, so that it starts on fake time.
        sScriptScheduler::destroyInstance();
        setScriptWaitClock(fakeClock);
        scheduler = sScriptScheduler::instance();
        scheduler->setWakeEvent(&wakeEvent);
        write("dir/job.wlw", "<?lwl $x = 1; ?>");
    }
    void TearDown() override
    {
        // The scheduler holds the address of wakeEvent, a member of this fixture, so it has to go
        // while the fixture still exists.
        sScriptScheduler::destroyInstance();
        setScriptWaitClock(nullptr);
        ScriptFileTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories((folder / name).parent_path());
        return ScriptFileTest::write(name, content);
    }
    // PATH_INFO places the caller in /dir, so "job.wlw" means dir/job.wlw under the root, while
    // "/top.wlw" is looked up from the root itself.
    std::map<std::string, std::string> site() const
    {
        return {{"PATH_INFO", "/dir/main.wlw"}, {"DOCUMENT_ROOT", folder.string()}};
    }
    // The result of one expression's value, or the runtime error, run to the end.
    std::string standAlone(const std::string& code, std::map<std::string, std::string> variables)
    {
        ServerScript script;
        if (script.compile("$r = " + code + ";", variables) != rvOK)
            return "compile: " + script.message;
        // A message left behind counts as an error even if the run returned rvOK.
        if (script.runToEnd() != rvOK || !script.message.empty())
            return script.message;
        // $r is the first global the source names, hence slot 1.
        return script.interpreter.globals[1].isNull() ? "null" : script.interpreter.globals[1].textForm();
    }
    // Makes one scheduler step and returns the milliseconds the scheduler wants to pass before the
    // next one.
    std::int64_t pass()
    {
        sXPTimeSpanMillis next(0);
        scheduler->step(next);
        return next.count;
    }

    sXPSignalEvent wakeEvent{1};
    sScriptScheduler* scheduler = nullptr;
};

TEST_F(BackgroundBuiltinsTest, WaitBuiltinsAreRefusedInAStandAloneScriptAndTheRestAnswer)
{
    // All six builtins are refused with this same text, which names waitforscript whichever of
    // them was called.
    const std::string refused = "Invalid call to waitforscript. Wait function called in a stand alone script";
    for (const char* code : {"runandwait(\"job.wlw\")", "sleep(1)", "waitforscript(1)", "waitforjob(1)",
                             "waitforbrowser()", "waitforsemaphore(1)"}) {
        SCOPED_TRACE(code);
        EXPECT_NE(standAlone(code, site()).find(refused), std::string::npos);
    }
    // No job was started by the refused runandwait.
    EXPECT_EQ(scheduler->jobCount(), 0);
    // Unknown ids are answers, not errors: -2 for a job's status and 0 for a semaphore's release.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"waituntiltime(1, 2)", "null"},
        {"logopen(\"a\", 1, 2)", "null"},
        {"getnumbkscripts()", "0"},
        {"getbkscriptstatus(999999)", "-2"},
        {"releasesemaphore(999999)", "0"},
        {"createsemaphore(0, 1) > 0", "1"},
    };
    for (const auto& [code, expected] : answers) {
        SCOPED_TRACE(code);
        EXPECT_EQ(standAlone(code, site()), expected);
    }
}

TEST_F(BackgroundBuiltinsTest, CountAndArgumentErrorsNameTheirLabel)
{
    // Argument checks come before the stand-alone refusal: waitforsemaphore(0) complains of its
    // handle here, while waitforsemaphore(1) in the test above is refused as a wait.
    // createsemaphore takes the initial count, then the maximum, and needs 0 <= initial <= maximum
    // with a maximum of at least 1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"run()", "Invalid call to run. Expecting 1 arguments, 0 were provided"},
        {"runandwait(1, 2)", "Invalid call to runandwait. Expecting 1 arguments, 2 were provided"},
        {"sleep()", "Invalid call to sleep. Expecting 1 arguments, 0 were provided"},
        {"getbkscriptids(1)", "Invalid call to getbkscriptids. Expecting 0 arguments, 1 were provided"},
        {"createsemaphore(1)", "Invalid call to createsemaphore. Expecting 2 arguments, 1 were provided"},
        {"createsemaphore(0, 0)", "Invalid call to createsemaphore. maxCount was lower than 1"},
        {"createsemaphore(2, 1)", "Invalid call to createsemaphore. invalid initialCount"},
        {"createsemaphore(-1, 1)", "Invalid call to createsemaphore. invalid initialCount"},
        {"waitforsemaphore(0)", "Invalid call to waitforsemaphore. invalid semaphore handle"},
        {"releasesemaphore(-3)", "Invalid call to releasesemaphore. invalid semaphore handle"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_NE(standAlone(code, site()).find(expected), std::string::npos) << standAlone(code, site());
    }
}

TEST_F(BackgroundBuiltinsTest, RunStartsOnlyScriptsBelowTheCallersRoot)
{
    write("dir/sub/deep.wlw", "<?lwl $x = 1; ?>");
    write("top.wlw", "<?lwl $x = 1; ?>");
    // A job id is positive, -2 means no such script below the root, and -3 means a path that is
    // not accepted at all. Paths are percent-decoded first: %2f becomes a slash and the climb ends
    // in -2, whereas a decoded backslash (%5C) or NUL (%00) gives -3. The query after "?" plays no
    // part in finding the file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"job.wlw", "job"},
        {"sub/deep.wlw?a=1", "job"},
        {"/top.wlw", "job"},
        {"../top.wlw", "job"},
        {"/dir/../dir/job.wlw", "job"},
        {"missing.wlw", "-2"},
        {"/job.wlw", "-2"},  // from the root, not from the caller's folder
        {"http://host/top.wlw", "-3"},
        {"//host/top.wlw", "-3"},
        {"/..%2f..%2f..%2fetc/x.wlw", "-2"},
        {"../../../../top.wlw", "-2"},
        {"..%5C..%5Cx.wlw", "-3"},
        {"sub%00.wlw", "-3"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        const std::string answer = standAlone("run(\"" + path + "\")", site());
        if (expected == "job") {
            // atoi gives 0 for an error text, so a runtime error fails here just as -2 or -3
            // would.
            EXPECT_GT(std::atoi(answer.c_str()), 0) << answer;
        } else {
            EXPECT_EQ(answer, expected);
        }
    }
    // Without PATH_INFO there is no folder to resolve a relative path from.
    EXPECT_EQ(standAlone("run(\"job.wlw\")", {{"DOCUMENT_ROOT", folder.string()}}), "-3");
}

TEST_F(BackgroundBuiltinsTest, AJoinedPathMustStayBelowTheRoot)
{
    // Only the final path counts: "/a/../../r/b.wlw" under /r climbs out to / and comes back in as
    // /r/b.wlw. Root /r/s with "../s2/x.wlw" gives /r/s2/x.wlw, which begins with the same
    // characters as the root but is a sibling, so a plain prefix comparison would wrongly accept
    // it. An empty root accepts nothing.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/r", "/a/b.wlw", "/r/a/b.wlw"},
        {"/r/", "/a/./b.wlw", "/r/a/b.wlw"},
        {"/r", "/a/../../r/b.wlw", "/r/b.wlw"},
        {"/r", "", "/r"},
        {"/r", "/../x.wlw", ""},
        {"/r", "../x.wlw", ""},
        {"/r/s", "../s2/x.wlw", ""},
        {"", "/x.wlw", ""},
    };
    for (const auto& [root, path, expected] : cases) {
        SCOPED_TRACE(root + " " + path);
        std::string joined;
        const ereturnvalue answer = confineToRoot(root, path, joined);
        EXPECT_EQ(answer, expected.empty() ? rvNotFound : rvOK);
        if (!expected.empty()) {
            EXPECT_EQ(joined, expected);
        }
    }
}

TEST_F(BackgroundBuiltinsTest, SleepSuspendsForItsSpanInSixtyFourBitsAndGivesItsObjectBack)
{
    // A negative span counts by its size, so -2 sleeps 2000 ms. The largest int times 1000 is
    // 2147483647000, which would overflow 32 bits.
    for (const auto& [seconds, millis] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1, 1000}, {-2, 2000}, {2147483647, 2147483647000}}) {
        SCOPED_TRACE(seconds);
        ServerScript script;
        ASSERT_EQ(script.compile("$r = sleep(" + std::to_string(seconds) + ");", site()), rvOK);
        EXPECT_EQ(script.slice(true), rvWait);
        const std::int32_t waitId = script.interpreter.pendingWait;
        EXPECT_EQ(script.interpreter.createdWaits.count(waitId), 1u);
        EXPECT_EQ(pass(), millis);
        // One millisecond short of the span the script must still wait; the last one, added below,
        // lets it resume. No pass is needed in between, as the slice itself sees that the time has
        // come.
        fakeNow.addMillis(sXPTimeSpanMillis(millis - 1));
        EXPECT_EQ(script.slice(false), rvWait);
        fakeNow.addMillis(sXPTimeSpanMillis(1));
        EXPECT_EQ(script.slice(false), rvOK);
        // -4 is the result of a wait that was fulfilled.
        EXPECT_EQ(script.global(1), -4);
        // Given back on resuming: the next pass purges it, and the worker
        // goes back to its idle wake-up.
        EXPECT_TRUE(script.interpreter.createdWaits.empty());
        EXPECT_EQ(pass(), sScriptScheduler::idleWakeMillis);
        EXPECT_EQ(scheduler->testWait(waitId), rvNotFound);
    }
}

TEST_F(BackgroundBuiltinsTest, ALoopOfZeroSleepsHoldsNoObjects)
{
    ServerScript script;
    // A zero sleep is over at once, so the slice ends with rvIncomplete and not rvWait, and the
    // loop creates sleeps as fast as it can run. $first is slot 1 and $i slot 2.
    ASSERT_EQ(script.compile("$first = sleep(0); $i = 0; while (1) { $i = sleep(0); }", site()), rvOK);
    EXPECT_EQ(script.slice(true), rvIncomplete);
    EXPECT_EQ(script.global(1), -4);
    EXPECT_EQ(script.global(2), -4);
    EXPECT_TRUE(script.interpreter.createdWaits.empty());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(script.slice(false), rvIncomplete);
    // Ids are handed out in rising order, so this new sleep's id is an upper bound for those the
    // script used. It is due at once and nobody collects it, which is why the pass reports an
    // overdue wait.
    std::int32_t newest = 0;
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(0), newest), rvOK);
    EXPECT_EQ(pass(), sScriptScheduler::firstOverdueWakeMillis);
    // Every earlier sleep is gone; only the test's own one is left.
    int left = 0;
    for (std::int32_t id = 1; id < newest; ++id)
        left += scheduler->testWait(id) != rvNotFound ? 1 : 0;
    EXPECT_EQ(left, 0);
}

TEST_F(BackgroundBuiltinsTest, TenThousandRunAndWaitCallsKeepTheWaitObjectsBounded)
{
    ServerScript script;
    ASSERT_EQ(script.compile("$n = 0; $r = 0; while ($n < 10000) { $r = runandwait(\"job.wlw\"); $n++; }", site()),
              rvOK);
    ereturnvalue result = script.slice(true);
    std::int32_t lowest = script.interpreter.pendingWait;
    std::int32_t highest = lowest;
    int rounds = 0;
    // The limit of 40000 rounds, four for each call, keeps a wait that never completes from
    // hanging the test.
    while (result == rvWait && rounds++ < 40000) {
        highest = std::max(highest, script.interpreter.pendingWait);
        // Each runandwait gives its object back on resuming, before the next call makes another,
        // so the script never owns more than one.
        EXPECT_LE(script.interpreter.createdWaits.size(), 1u);
        pass();
        result = script.slice(false);
    }
    EXPECT_EQ(result, rvOK);
    EXPECT_EQ(script.global(1), 10000);
    EXPECT_EQ(script.global(2), -4);
    EXPECT_TRUE(script.interpreter.createdWaits.empty());
    pass();
    int left = 0;
    for (std::int32_t id = lowest; id <= highest; ++id)
        left += scheduler->testWait(id) != rvNotFound ? 1 : 0;
    EXPECT_EQ(left, 0);
    // Shows that the calls really used up thousands of different ids; if one object had been
    // reused, the search for leftovers above would prove little.
    EXPECT_GT(highest - lowest, 9000);
}

TEST_F(BackgroundBuiltinsTest, ASemaphoreHandsCountsBetweenTwoScripts)
{
    ServerScript owner;
    // The count starts at 0, so the owner has to wait until someone else releases.
    ASSERT_EQ(owner.compile("$s = createsemaphore(0, 1); $got = waitforsemaphore($s); $again = releasesemaphore($s);",
                            site()),
              rvOK);
    EXPECT_EQ(owner.slice(true), rvWait);
    const std::int32_t semaphore = owner.global(1);
    // The script waits on the semaphore itself, so the handle and the pending id are the same
    // number.
    EXPECT_EQ(owner.interpreter.pendingWait, semaphore);
    EXPECT_EQ(owner.slice(false), rvWait);

    ServerScript other;
    const std::string id = std::to_string(semaphore);
    ASSERT_EQ(other.compile("$a = releasesemaphore(" + id + "); $b = releasesemaphore(" + id + ");", site()), rvOK);
    EXPECT_EQ(other.slice(true), rvOK);
    EXPECT_EQ(other.global(1), 1);
    EXPECT_EQ(other.global(2), 0);  // already at its maximum
    EXPECT_EQ(owner.slice(false), rvOK);
    EXPECT_EQ(owner.global(2), -4);
    // Resuming took the count back to 0, so the owner's own release fits under the maximum of 1
    // and answers 1.
    EXPECT_EQ(owner.global(3), 1);
    // The semaphore is the owner's: it stays until the owner's interpreter goes.
    EXPECT_EQ(owner.interpreter.createdWaits.count(semaphore), 1u);
}

TEST_F(BackgroundBuiltinsTest, WaitingForJobsByIdAndTheirStatus)
{
    ServerScript script;
    // Slots follow first use: $j 1, $s 2, $n 3, $ids 4, $w 5, $f 6, $gone 7, $u 8. The first slice
    // stops at waitforscript($j), so only the first four are set by then.
    ASSERT_EQ(script.compile("$j = run(\"job.wlw\"); $s = getbkscriptstatus($j); $n = getnumbkscripts();"
                             " $ids = getbkscriptids(); $w = waitforscript($j); $f = waitforjob($j);"
                             " $gone = getbkscriptstatus($j); $u = waitforscript(999999);",
                             site()),
              rvOK);
    EXPECT_EQ(script.slice(true), rvWait);
    const std::int32_t job = script.global(1);
    EXPECT_GT(job, 0);
    // No pass has been made yet, so the job is still there with status 1 and is the only one
    // counted.
    EXPECT_EQ(script.global(2), 1);
    EXPECT_EQ(script.global(3), 1);
    const sScriptArray* ids = script.interpreter.globals[4].array();
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->count(), 1) << "an array of the one id";
    EXPECT_EQ((*ids)[0].asInt(), job);
    while (scheduler->jobCount() > 0)
        pass();
    // The remaining waits do not suspend: an id with nothing to wait for answers -2 at once, so
    // this slice reaches the end.
    EXPECT_EQ(script.slice(false), rvOK);
    EXPECT_EQ(script.global(5), -4);
    EXPECT_EQ(script.global(6), -2);  // no completion of that kind is ever made
    // A finished job is forgotten, and its status is the same -2 as for an id that never existed.
    EXPECT_EQ(script.global(7), -2);
    EXPECT_EQ(script.global(8), -2);
}

}  // namespace
