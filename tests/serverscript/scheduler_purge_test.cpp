#include "scheduler_fixture.h"

TEST_F(SchedulerTest, ObjectsNobodyWaitsOnArePurgedAtTheNextPass)
{
    std::int32_t sleep = 0;
    std::int32_t semaphore = 0;
    std::int32_t shared = 0;
    scheduler->addSleep(sXPTimeSpanMillis(0), sleep);
    scheduler->createSemaphore(1, 1, semaphore);
    scheduler->createSemaphore(1, 1, shared);
    ASSERT_EQ(scheduler->testWait(sleep), rvComplete);

    // A sleep that has ended is given back at once; a semaphore when its
    // creator's script ends.
    EXPECT_EQ(scheduler->releaseWait(sleep), rvOK);
    EXPECT_EQ(scheduler->releaseWait(semaphore), rvOK);
    EXPECT_TRUE(exists(sleep));
    nextWake();
    EXPECT_FALSE(exists(sleep));
    // Other scripts that still use the semaphore's id now get 20.
    EXPECT_EQ(scheduler->releaseSemaphore(semaphore), rvNotFound);
    EXPECT_EQ(scheduler->waitSemaphore(semaphore), rvNotFound);
    EXPECT_EQ(scheduler->releaseWait(semaphore), rvNotFound);
    // Registered objects stay however old they get.
    advanceSeconds(3600);
    nextWake();
    EXPECT_EQ(scheduler->waitSemaphore(shared), rvComplete);
}

TEST_F(SchedulerTest, UnawaitedCompletionLivesWhileItsJobRunsAndThreeMinutesAfter)
{
    std::int32_t job1 = 0;
    ASSERT_EQ(listNewJob(job1, false), rvOK);
    std::int32_t waitId = 0;
    ASSERT_EQ(scheduler->testJobCompletion(wkJobCompletion, job1, waitId), rvEmpty);

    // A job that runs for ten minutes is still awaited to its end.
    advanceSeconds(600);
    nextWake();
    EXPECT_EQ(scheduler->testWait(waitId), rvEmpty);

    scheduler->completeJobWait(job1);
    scheduler->unlistJob(job1);
    advanceSeconds(179);
    nextWake();
    EXPECT_EQ(scheduler->testWait(waitId), rvComplete);
    advanceSeconds(1);
    nextWake();
    EXPECT_EQ(scheduler->testWait(waitId), rvNotFound);
}

TEST_F(SchedulerTest, UnregisteredObjectsGoAtTheirExpiry)
{
    // A job that ended soon after it started: its object keeps the three
    // minutes from the end, however it came to be unlisted.
    std::int32_t job2 = 0;
    ASSERT_EQ(listNewJob(job2, false), rvOK);
    std::int32_t waitId = 0;
    scheduler->testJobCompletion(wkJobCompletion, job2, waitId);
    advanceSeconds(10);
    scheduler->completeJobWait(job2);
    scheduler->unlistJob(job2);
    advanceSeconds(179);
    nextWake();
    EXPECT_TRUE(exists(waitId));
    advanceSeconds(1);
    nextWake();
    EXPECT_FALSE(exists(waitId));

    // A waited-on job's object stays until its waiter gives it back.
    std::int32_t job3 = 0;
    ASSERT_EQ(listNewJob(job3, true), rvOK);
    scheduler->testJobCompletion(wkJobCompletion, job3, waitId);
    scheduler->completeJobWait(job3);
    scheduler->unlistJob(job3);
    advanceSeconds(3600);
    nextWake();
    EXPECT_TRUE(exists(waitId));
    scheduler->releaseWait(waitId);
    nextWake();
    EXPECT_FALSE(exists(waitId));
}

TEST_F(SchedulerTest, NextWakeFollowsTheEarliestPendingSleep)
{
    EXPECT_EQ(nextWake(), sScriptScheduler::idleWakeMillis);

    std::int32_t soon = 0;
    std::int32_t later = 0;
    scheduler->addSleep(sXPTimeSpanMillis(5000), later);
    scheduler->addSleep(sXPTimeSpanMillis(1200), soon);
    EXPECT_EQ(nextWake(), 1200);
    advanceMillis(700);
    EXPECT_EQ(nextWake(), 500);
    // Less than a millisecond to go is not yet overdue.
    fakeNow.ticks += 499 * ticksPerMillisecond + 1;
    EXPECT_EQ(nextWake(), 1);

    // Overdue and not yet tested by its job's slice: 50 ms, then 250 ms.
    advanceMillis(100);
    EXPECT_EQ(nextWake(), sScriptScheduler::firstOverdueWakeMillis);
    EXPECT_EQ(nextWake(), sScriptScheduler::laterOverdueWakeMillis);
    EXPECT_EQ(nextWake(), sScriptScheduler::laterOverdueWakeMillis);

    // Its slice saw it end: it no longer asks for a wake-up, given back or not,
    // and the overdue run starts afresh.
    EXPECT_EQ(scheduler->testWait(soon), rvComplete);
    // 1299 ms and one tick of the 5000 ms have gone.
    EXPECT_EQ(nextWake(), 3701);
    advanceMillis(5000);
    EXPECT_EQ(nextWake(), sScriptScheduler::firstOverdueWakeMillis);
    scheduler->releaseWait(later);
    EXPECT_EQ(nextWake(), sScriptScheduler::idleWakeMillis);
    EXPECT_TRUE(exists(soon));
}
