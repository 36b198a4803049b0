/*
 * Pins down how a wait object counts its waiters, takes signals and moves its expiry. Times are
 * passed in, all built from one fixed start, so no result depends on the real clock. Testing an
 * object can change it, as a semaphore loses a count and a sleep latches, so the order of the
 * expectations matters.
 */
#include "serverscript/wait_object.h"

#include <gtest/gtest.h>

namespace {

const sXPFileTime start(133000000000000000);

sXPFileTime later(std::int64_t millis)
{
    sXPFileTime at = start;
    at.addMillis(sXPTimeSpanMillis(millis));
    return at;
}

}  // namespace

TEST(WaitObject, NewObjectsTakeAscendingIdsAndLiveThreeMinutes)
{
    sScriptWaitObject first(start);
    sScriptWaitObject second(start);
    EXPECT_GT(first.id, 0);
    // The step of exactly one needs these two objects to be created back to back.
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(first.kind, wkUnset);
    EXPECT_EQ(first.waiterCount, -1);
    EXPECT_FALSE(first.signalled);
    EXPECT_EQ(first.created, start);
    EXPECT_EQ(first.expiry, later(180000));
}

TEST(WaitObject, WaiterCountStartsAtOneAndNeverGoesBelowZero)
{
    sScriptWaitObject object(start);
    object.removeWaiter();
    // -1 means never waited on, and a removal leaves it so; the first add skips 0 and goes to 1.
    EXPECT_EQ(object.waiterCount, -1);
    object.addWaiter();
    EXPECT_EQ(object.waiterCount, 1);
    object.addWaiter();
    EXPECT_EQ(object.waiterCount, 2);
    // Counts 2, 1, 0, and the third removal stays at 0 instead of returning to -1.
    for (int i = 0; i < 3; ++i)
        object.removeWaiter();
    EXPECT_EQ(object.waiterCount, 0);
}

TEST(WaitObject, EachKindTestsSignalledItsOwnWay)
{
    sScriptWaitObject semaphore(start);
    semaphore.kind = wkSemaphore;
    semaphore.semaphoreCount = 2;
    // Every positive test takes one count; the flag plays no part.
    EXPECT_TRUE(semaphore.isSignalled(start));
    EXPECT_TRUE(semaphore.isSignalled(start));
    EXPECT_FALSE(semaphore.isSignalled(start));
    semaphore.setSignalled(start);
    EXPECT_FALSE(semaphore.isSignalled(start));

    sScriptWaitObject sleep(start);
    sleep.kind = wkSleep;
    sleep.targetTime = later(100);
    EXPECT_FALSE(sleep.isSignalled(later(99)));
    EXPECT_TRUE(sleep.isPendingSleep());
    EXPECT_TRUE(sleep.isSignalled(later(100)));
    EXPECT_FALSE(sleep.isPendingSleep());
    // Once over, a sleep stays over, even for a clock set back.
    EXPECT_TRUE(sleep.isSignalled(start));

    for (std::int32_t kind : {wkJobCompletion, wkUnset}) {
        sScriptWaitObject object(start);
        object.kind = kind;
        // Far past the expiry at 180000, so elapsed time alone does not signal these kinds.
        EXPECT_FALSE(object.isSignalled(later(1000000))) << kind;
        object.setSignalled(start);
        EXPECT_TRUE(object.isSignalled(start)) << kind;
        EXPECT_FALSE(object.isPendingSleep()) << kind;
    }
}

TEST(WaitObject, JobCompletionExpiresThreeMinutesAfterTheJobEnded)
{
    sScriptWaitObject completion(start);
    completion.kind = wkJobCompletion;
    completion.setSignalled(later(600000));
    // 600000 + 180000: the three minutes restart at the signal.
    EXPECT_EQ(completion.expiry, later(780000));
    // A second signal does not move the end again.
    completion.setSignalled(later(700000));
    EXPECT_EQ(completion.expiry, later(780000));

    sScriptWaitObject sleep(start);
    sleep.kind = wkSleep;
    sleep.setSignalled(later(600000));
    // A signal leaves a sleep's expiry at creation plus 180000.
    EXPECT_EQ(sleep.expiry, later(180000));
}
