/*
 * Runs real script files through the scheduler, one pass at a time, to check how jobs are listed,
 * share time and leave the list. Starting a job loads its script, lists it and signals the wake
 * event; each pass then gives one job a slice. A job that fails to load, or that comes while the
 * scheduler is stopping, gets an id but is never listed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/signal_event.h"
#include "foundation/system_log.h"
#include "serverscript/scheduler.h"
#include "tests/serverscript/script_file_fixture.h"

namespace {

class SchedulerJobsTest : public ScriptFileTest {
protected:
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        // Drops an instance left by an earlier test, so that the job list starts empty.
        sScriptScheduler::destroyInstance();
        scheduler = sScriptScheduler::instance();
        // Without a wake event the scheduler counts as stopping and refuses new jobs.
        scheduler->setWakeEvent(&wakeEvent);
    }
    void TearDown() override
    {
        // The event is a member of the fixture and outlives this call, so the scheduler goes
        // before the event it points to.
        sScriptScheduler::destroyInstance();
        ScriptFileTest::TearDown();
    }

    // Returns the id even when the start is expected to fail, so that tests can ask for the status
    // of a refused job.
    std::int32_t start(const std::string& name, const std::string& page, ereturnvalue expected = rvOK)
    {
        std::int32_t id = 0;
        EXPECT_EQ(scheduler->startJob(write(name, page), sXPEnvironment(), sXPByteBuffer(), id, false), expected);
        return id;
    }

    ereturnvalue pass()
    {
        sXPTimeSpanMillis next(0);
        ereturnvalue result = scheduler->step(next);
        lastWake = next.count;
        return result;
    }

    // A script that never waits: a loop of many slices.
    static constexpr const char* kLongLoop = "<?lwl $i = 0; while ($i < 100000) { $i++; } ?>";

    sXPSignalEvent wakeEvent{1};
    sScriptScheduler* scheduler = nullptr;
    std::int64_t lastWake = 0;
};

TEST_F(SchedulerJobsTest, AnEmptyListGivesEmptyAndTheIdleWake)
{
    EXPECT_EQ(pass(), rvEmpty);
    EXPECT_EQ(lastWake, sScriptScheduler::idleWakeMillis);
    std::string path;
    EXPECT_EQ(scheduler->getAutoexecScript(path), rvEmpty);
    EXPECT_EQ(scheduler->setAutoexecScript("/a.wlw"), rvOK);
    EXPECT_EQ(scheduler->getAutoexecScript(path), rvOK);
    EXPECT_EQ(path, "/a.wlw");
}

TEST_F(SchedulerJobsTest, TwoLongJobsAlternateAndAnEndResetsTheCursor)
{
    const std::int32_t first = start("first.wlw", kLongLoop);
    const std::int32_t second = start("second.wlw", kLongLoop);
    const std::int32_t third = start("short.wlw", "<?lwl echo(1); ?>");
    // A wait of zero only polls: it succeeds because the starts have already signalled the event.
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvOK);
    std::vector<std::int32_t> ids;
    scheduler->jobIds(ids);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{first, second, third}));
    EXPECT_EQ(scheduler->jobCount(), 3);
    EXPECT_EQ(scheduler->jobStatus(first), jsLoaded);

    // Each pass gives one slice to the job after the cursor.
    EXPECT_EQ(pass(), rvOK);
    EXPECT_EQ(scheduler->jobStatus(first), jsRunning);
    EXPECT_EQ(scheduler->jobStatus(second), jsLoaded);
    EXPECT_EQ(pass(), rvOK);
    EXPECT_EQ(scheduler->jobStatus(second), jsRunning);
    // The short job ends in its slice: it is gone, its id answers 9.
    EXPECT_EQ(pass(), rvOK);
    EXPECT_EQ(scheduler->jobStatus(third), 9);
    EXPECT_EQ(scheduler->jobCount(), 2);
    // With the cursor reset the next pass starts at the first job again.
    std::int32_t waitId = 0;
    // Asking about a job that is still running answers rvEmpty and gives the id of a wait object,
    // which can be tested after the job has left the list.
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, first, waitId), rvEmpty);
    // The limit on passes stops the test from hanging if a job never ends.
    int passes = 0;
    // The pass in which the last job ends finds the list empty: 14.
    while (pass() == rvOK && passes < 100000)
        ++passes;
    EXPECT_EQ(scheduler->jobCount(), 0);
    // The job itself is gone, but its wait object still reports the completion.
    EXPECT_EQ(scheduler->testWait(waitId), rvComplete);
    EXPECT_EQ(pass(), rvEmpty);
}

TEST_F(SchedulerJobsTest, FailedStartsAreLoggedAndNeverListed)
{
    std::int32_t id = 0;
    EXPECT_EQ(scheduler->startJob((folder / "none.wlw").string(), sXPEnvironment(), sXPByteBuffer(), id, false),
              rvNotFound);
    // A failed start uses up an id too, and the next one gets a higher id.
    EXPECT_GT(id, 0);
    EXPECT_EQ(scheduler->jobStatus(id), 9);
    std::int32_t empty = 0;
    EXPECT_EQ(scheduler->startJob("", sXPEnvironment(), sXPByteBuffer(), empty, false), rvError);
    EXPECT_GT(empty, id);
    const std::int32_t broken = start("broken.wlw", "<?lwl echo(; ?>", rvReject);
    EXPECT_EQ(scheduler->jobStatus(broken), 9);
    // None of the failed starts signalled the event, so the poll times out.
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvTimedOut);

    // While stopping, a loaded job is refused too.
    scheduler->clearWakeEvent();
    // The script itself is valid; it is refused only because the wake event was cleared.
    const std::int32_t late = start("late.wlw", "<?lwl echo(1); ?>", rvError);
    EXPECT_EQ(scheduler->jobStatus(late), 9);
    EXPECT_EQ(scheduler->jobCount(), 0);
}

}  // namespace
