/*
 * Exercises an event with numbered slots. A set raises the slot's flag and leaves one wake behind,
 * wait hands back the slot of the latest set, and waitFor tells only whether a wake came in time.
 * Flag and wake are separate state: a wait uses up the wake but leaves the flag raised.
 */
#include "foundation/signal_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

TEST(SignalEvent, SetReturnsThePreviousFlagAndRefusesSlotsOutOfRange)
{
    sXPSignalEvent event(32);
    EXPECT_EQ(event.set(0), 0);
    EXPECT_EQ(event.set(0), 1);
    EXPECT_EQ(event.set(31), 0);
    // -1 and 32 are the nearest values outside 0 to 31. The exception is caught by hand because
    // its value is compared as well, which EXPECT_THROW would not do.
    for (int32_t slot : {-1, 32, 1000}) {
        try {
            event.set(slot);
            ADD_FAILURE() << "slot " << slot << " accepted";
        } catch (ereturnvalue code) {
            EXPECT_EQ(code, rvPrograming) << "slot " << slot;
        }
    }
    // Flags are never lowered, not even by a wait.
    event.wait();
    EXPECT_EQ(event.set(0), 1);
}

TEST(SignalEvent, SetsBeforeOneWakeGiveOneWakeWithTheLastSlot)
{
    sXPSignalEvent event(32);
    event.set(4);
    event.set(4);
    EXPECT_EQ(event.wait(), 4);
    // The second set of slot 4 added no second wake, so nothing is left after the first wait and
    // this one runs out.
    EXPECT_EQ(event.waitFor(sXPTimeSpanMillis(20)), rvTimedOut);

    event.set(1);
    event.set(2);
    EXPECT_EQ(event.wait(), 2);
    EXPECT_EQ(event.waitFor(sXPTimeSpanMillis(0)), rvTimedOut);
}

TEST(SignalEvent, TimedWait)
{
    sXPSignalEvent event(1);
    struct Case {
        int64_t millis;
        int64_t atLeast;
    };
    // A negative timeout acts like 0 and returns at once, while 30 must not end early.
    for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{30, 30}}) {
        const auto began = Clock::now();
        EXPECT_EQ(event.waitFor(sXPTimeSpanMillis(c.millis)), rvTimedOut) << c.millis;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        EXPECT_GE(waited.count(), c.atLeast) << c.millis;
    }
    event.set(0);
    // The set came before the wait, so even a timeout of 0 finds its wake.
    EXPECT_EQ(event.waitFor(sXPTimeSpanMillis(0)), rvOK);
}

TEST(SignalEvent, WakesAWaiterOnAnotherThread)
{
    sXPSignalEvent event(8);
    std::atomic<int32_t> seen{-1};
    std::thread waiter([&] { seen = event.wait(); });
    // Gives the waiter time to block. Should it be late, the wake is still kept for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.set(5);
    waiter.join();
    EXPECT_EQ(seen, 5);

    std::atomic<ereturnvalue> timed{rvUnknown};
    const auto began = Clock::now();
    std::thread timedWaiter([&] { timed = event.waitFor(sXPTimeSpanMillis(10000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.set(3);
    timedWaiter.join();
    EXPECT_EQ(timed, rvOK);
    // Far below the 10 second timeout, so the set must have ended the wait.
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
}

TEST(SignalEvent, OneSetReleasesOneOfTwoWaiters)
{
    sXPSignalEvent event(1);
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    auto waiter = [&] {
        // 150 ms leaves both threads waiting when the set comes after about 20 ms. The one that
        // misses the wake times out, so both joins return.
        if (event.waitFor(sXPTimeSpanMillis(150)) == rvOK)
            ++woken;
        else
            ++timedOut;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.set(0);
    a.join();
    b.join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(timedOut, 1);
}

TEST(SignalEvent, GlobalEventHasThirtyTwoSlots)
{
    sXPSignalEvent& global = sXPSignalEvent::getGlobal();
    EXPECT_EQ(&global, &sXPSignalEvent::getGlobal());
    global.set(31);
    EXPECT_THROW(global.set(32), ereturnvalue);
}
