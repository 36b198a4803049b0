/*
 * Polls the scheduler's waitable objects (sleeps, counting semaphores and job completions) by the
 * ids it hands out. A test call answers at once: rvComplete when the wait is over, rvEmpty while
 * it goes on, rvNotFound when the id does not fit. Sleeps are brought to their end with
 * advanceMillis instead of real waiting. Where waking matters, a test hands its own event to
 * setWakeEvent and looks at it with a zero timeout. The last test runs a second thread against the
 * same semaphore.
 */
#include "scheduler_fixture.h"

#include <thread>

#include "foundation/signal_event.h"

TEST_F(SchedulerTest, UnknownIdsAndOtherKindsAnswerNotFound)
{
    std::int32_t sleepId = 0;
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(1000), sleepId), rvOK);
    // Zero, a negative number and an id far above the one just handed out must all be refused
    // alike.
    for (std::int32_t id : {0, -1, sleepId + 1000}) {
        EXPECT_EQ(scheduler->testWait(id), rvNotFound) << id;
        EXPECT_EQ(scheduler->releaseWait(id), rvNotFound) << id;
        EXPECT_EQ(scheduler->waitSemaphore(id), rvNotFound) << id;
        EXPECT_EQ(scheduler->releaseSemaphore(id), rvNotFound) << id;
    }
    // A sleep is no semaphore.
    EXPECT_EQ(scheduler->waitSemaphore(sleepId), rvNotFound);
    EXPECT_EQ(scheduler->releaseSemaphore(sleepId), rvNotFound);

    // Starting from -7 shows that a failed call still writes the id and sets it to 0.
    std::int32_t waitId = -7;
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, 12345, waitId), rvNotFound);
    EXPECT_EQ(waitId, 0);
}

TEST_F(SchedulerTest, SleepEndsWhenTheClockReachesItsTarget)
{
    std::int32_t now = 0;
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(0), now), rvOK);
    // sleep(0) goes on at once.
    EXPECT_EQ(scheduler->testWait(now), rvComplete);

    std::int32_t later = 0;
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(2000), later), rvOK);
    EXPECT_GT(later, now);
    EXPECT_EQ(scheduler->testWait(later), rvEmpty);
    // At 1999 of 2000 ms the sleep still runs. One more millisecond lands exactly on the target,
    // so reaching it is enough and passing it is not needed.
    advanceMillis(1999);
    EXPECT_EQ(scheduler->testWait(later), rvEmpty);
    advanceMillis(1);
    EXPECT_EQ(scheduler->testWait(later), rvComplete);
    // Testing does not use up a finished sleep, whereas a positive test of a semaphore takes a
    // count.
    EXPECT_EQ(scheduler->testWait(later), rvComplete);
}

TEST_F(SchedulerTest, SemaphoreCountsBetweenZeroAndItsMaximum)
{
    sXPSignalEvent wakeEvent(1);
    scheduler->setWakeEvent(&wakeEvent);
    std::int32_t id = 0;
    ASSERT_EQ(scheduler->createSemaphore(0, 2, id), rvOK);

    // Taken at 0: the script waits, and testWait is the same test.
    EXPECT_EQ(scheduler->waitSemaphore(id), rvEmpty);
    EXPECT_EQ(scheduler->testWait(id), rvEmpty);
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvTimedOut);

    // A release wakes the worker so that the waiting script is tested again.
    EXPECT_EQ(scheduler->releaseSemaphore(id), rvComplete);
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvOK);
    EXPECT_EQ(scheduler->releaseSemaphore(id), rvComplete);
    // The two releases before this one raised the count from 0 to 2, its maximum, so the third is
    // refused with rvEmpty. The two tests below bring it back to 0 and the last one finds nothing
    // left.
    EXPECT_EQ(scheduler->releaseSemaphore(id), rvEmpty);
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvOK);

    // Each positive test holds one count.
    EXPECT_EQ(scheduler->testWait(id), rvComplete);
    EXPECT_EQ(scheduler->waitSemaphore(id), rvComplete);
    EXPECT_EQ(scheduler->waitSemaphore(id), rvEmpty);
}

TEST_F(SchedulerTest, JobCompletionIsSignalledWhenTheJobEnds)
{
    sXPSignalEvent wakeEvent(1);
    scheduler->setWakeEvent(&wakeEvent);
    std::int32_t job7 = 0;
    std::int32_t job8 = 0;
    ASSERT_EQ(listNewJob(job7, false), rvOK);
    ASSERT_EQ(listNewJob(job8, true), rvOK);
    EXPECT_TRUE(scheduler->isJobListed(job7));

    std::int32_t waitId = 0;
    // The job has not ended, yet the id of its wait object is filled in already, so a caller can
    // go on polling with testWait.
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, job7, waitId), rvEmpty);
    EXPECT_GT(waitId, 0);
    // No kind-4 object is ever made, so waiting for one finds nothing.
    std::int32_t otherKind = -1;
    EXPECT_EQ(scheduler->testJobCompletion(4, job7, otherKind), rvNotFound);
    EXPECT_EQ(otherKind, 0);

    EXPECT_EQ(scheduler->completeJobWait(job7), rvOK);
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvOK);
    EXPECT_EQ(scheduler->testWait(waitId), rvComplete);
    std::int32_t again = 0;
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, job7, again), rvComplete);
    // Asking again for the same job gives the same wait object, not a second one.
    EXPECT_EQ(again, waitId);
    // Completing job7 leaves the wait of job8 unfinished.
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, job8, again), rvEmpty);

    EXPECT_EQ(scheduler->unlistJob(job7), rvOK);
    EXPECT_EQ(scheduler->unlistJob(job7), rvNotFound);
    EXPECT_FALSE(scheduler->isJobListed(job7));
    // A job whose object has gone is completed without complaint.
    EXPECT_EQ(scheduler->completeJobWait(99), rvOK);
}

TEST_F(SchedulerTest, StoppingRefusesJobsAndSilencesWake)
{
    sXPSignalEvent wakeEvent(1);
    EXPECT_FALSE(scheduler->isStopping());
    scheduler->setWakeEvent(&wakeEvent);
    scheduler->wake();
    // This wait also takes the signal. Otherwise the rvTimedOut check further down would find the
    // old one.
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvOK);

    // Clearing the event is also what puts the scheduler into its stopping state; setWakeEvent
    // ends that state again.
    EXPECT_EQ(scheduler->clearWakeEvent(), rvOK);
    EXPECT_TRUE(scheduler->isStopping());
    std::int32_t refused = 0;
    EXPECT_EQ(listNewJob(refused, false), rvError);
    EXPECT_FALSE(scheduler->isJobListed(refused));
    std::int32_t waitId = 0;
    EXPECT_EQ(scheduler->testJobCompletion(wkJobCompletion, refused, waitId), rvNotFound);
    scheduler->wake();
    std::int32_t semaphore = 0;
    scheduler->createSemaphore(0, 1, semaphore);
    // Semaphores go on counting while stopping; only the signal to the event is left out.
    EXPECT_EQ(scheduler->releaseSemaphore(semaphore), rvComplete);
    EXPECT_EQ(wakeEvent.waitFor(sXPTimeSpanMillis(0)), rvTimedOut);

    // The worker's next start-up takes jobs again.
    scheduler->setWakeEvent(&wakeEvent);
    EXPECT_FALSE(scheduler->isStopping());
    EXPECT_EQ(listNewJob(refused, false), rvOK);
}

TEST_F(SchedulerTest, WaitIdsAscendAndAreNeverReused)
{
    std::int32_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        std::int32_t id = 0;
        // Sleeps and semaphores take turns, so the check covers one ascending sequence shared by
        // both kinds.
        if (i % 2 == 0)
            scheduler->addSleep(sXPTimeSpanMillis(0), id);
        else
            scheduler->createSemaphore(1, 1, id);
        EXPECT_GT(id, previous);
        scheduler->releaseWait(id);
        nextWake();
        EXPECT_FALSE(exists(id));
        previous = id;
    }
    // Not even by the scheduler of the next run.
    sScriptScheduler::destroyInstance();
    // The old pointer died with the instance, so the fixture's pointer must be fetched anew before
    // its next use.
    scheduler = sScriptScheduler::instance();
    std::int32_t id = 0;
    scheduler->addSleep(sXPTimeSpanMillis(0), id);
    EXPECT_GT(id, previous);
}

// A connection thread releases while the worker takes: no count is lost or
// made up, and nothing races (the sanitizer runs see to that).
TEST_F(SchedulerTest, SemaphoreCountsSurviveConcurrentUse)
{
    sXPSignalEvent wakeEvent(1);
    scheduler->setWakeEvent(&wakeEvent);
    std::int32_t id = 0;
    // The maximum lies far above the 20000 releases, so none can be refused for a full semaphore.
    ASSERT_EQ(scheduler->createSemaphore(0, 1000000, id), rvOK);
    constexpr int releases = 20000;
    // A failed ASSERT leaves only the lambda; the test itself goes on and then reports the wrong
    // total.
    std::thread releaser([&] {
        for (int i = 0; i < releases; ++i)
            ASSERT_EQ(scheduler->releaseSemaphore(id), rvComplete);
    });
    int taken = 0;
    // The limit of 100 * 20000 = 2000000 tries ends the loop if a count is lost, instead of
    // spinning forever.
    for (int spins = 0; taken < releases && spins < 100 * releases; ++spins)
        if (scheduler->waitSemaphore(id) == rvComplete)
            ++taken;
    // Joining comes before the drain: with no release still to come, the first answer other than
    // rvComplete means that the count is used up.
    releaser.join();
    while (scheduler->waitSemaphore(id) == rvComplete)
        ++taken;
    EXPECT_EQ(taken, releases);
}
