/*
 * Takes sXPThread through its life of created, running, ended and reset, with bodies and hook
 * results supplied by the fixture thread. The usual path is start, then waitRunning where the body
 * must be under way, then stop. stop asks the body to end, waits up to stopWait, falls back on
 * interrupt, and returns once the thread has ended, after which the state and result can be read.
 * The fixture's endCalls and interrupts counters show which of these steps took place.
 */
#include "foundation/thread.h"

#include "foundation/signal_event.h"
#include "tests/foundation/thread_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set. The cast drops fractions, so 50.9 ms
// reads as 50 and the time passed is not overstated.
int64_t millisSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the thread to its end and returns its result.
ereturnvalue runToEnd(TestThread& thread)
{
    EXPECT_EQ(thread.start(), rvOK);
    // Serves as the join. The bodies used with this helper do not poll for a stop, so they run to
    // their own end and the result read below is final.
    thread.stop();
    EXPECT_EQ(thread.getState(), threadEnded);
    return thread.getResult();
}

}  // namespace

TEST(Thread, ResultOfTheBodyBecomesTheThreadsResult)
{
    // Atomic because the body writes it on its own thread. Bodies capture it by reference, so it
    // is declared outside the loop that creates the threads.
    std::atomic<bool> ran{false};
    auto body = [&ran](int kind) -> TestThread::Body {
        return [&ran, kind](TestThread&) -> ereturnvalue {
            // Set ahead of the throws, so the throwing kinds count as having run too.
            ran = true;
            if (kind == 1)
                throw rvDataError;
            if (kind == 2)
                throw std::runtime_error("not a code");
            return rvClosed;
        };
    };
    struct Case {
        const char* what;
        ereturnvalue startResult;
        int bodyKind;  // 0 returns rvClosed, 1 throws a code, 2 throws something else
        ereturnvalue expected;
        bool bodyRuns;
    };
    const Case cases[] = {
        {"body's own result", rvOK, 0, rvClosed, true},
        {"failed start skips the body", rvFailed, 0, rvFailed, false},
        {"thrown code", rvOK, 1, rvDataError, true},
        {"other exception", rvOK, 2, rvOSException, true},
    };
    for (const auto& c : cases) {
        ran = false;
        TestThread thread(body(c.bodyKind));
        // A plain field that onStart reads, so it has to be set before start.
        thread.startResult = c.startResult;
        EXPECT_EQ(runToEnd(thread), c.expected) << c.what;
        EXPECT_EQ(ran, c.bodyRuns) << c.what;
        // Once at the end of the thread, once more by stop.
        EXPECT_EQ(thread.endCalls, 2) << c.what;
    }
}

TEST(Thread, EndOfEveryThreadRaisesSlotFourOfTheGlobalEvent)
{
    sXPSignalEvent& global = sXPSignalEvent::getGlobal();
    // The event is shared by the whole process, and threads of earlier tests raise it as well.
    // Zero-length waits use up what is pending, so that the wait below is answered by this test's
    // thread.
    while (global.waitFor(sXPTimeSpanMillis(0)) == rvOK) {
    }
    TestThread thread;
    ASSERT_EQ(thread.start(), rvOK);
    EXPECT_EQ(global.waitFor(sXPTimeSpanMillis(5000)), rvOK);
    // Read straight after the wait: the thread must enter its ended state before it raises the
    // event, or this check would race.
    EXPECT_EQ(thread.getState(), threadEnded);
}

TEST(Thread, StartAndResetFollowTheState)
{
    TestThread thread(TestThread::untilStopRequested);
    EXPECT_EQ(thread.reset(), rvOK);  // created: nothing to do
    // Kept for comparison after the reset, which gives the thread a new id; an id saved earlier
    // then no longer matches.
    const int32_t firstId = thread.getId();
    ASSERT_EQ(thread.start(), rvOK);
    EXPECT_EQ(thread.start(), rvAccessAllocatedResource);  // started, perhaps not yet running
    thread.waitRunning();
    EXPECT_EQ(thread.start(), rvAccessAllocatedResource);
    EXPECT_EQ(thread.reset(), rvAccessAllocatedResource);
    EXPECT_EQ(thread.requestStop(), rvOK);
    thread.stop();
    ASSERT_EQ(thread.getState(), threadEnded);
    // An ended thread cannot simply be started again; it needs reset first.
    EXPECT_EQ(thread.start(), rvAccessAllocatedResource);

    ASSERT_EQ(thread.reset(), rvOK);
    EXPECT_EQ(thread.getState(), threadCreated);
    EXPECT_FALSE(thread.isStopRequested());
    // rvUnknown stands for "no result yet" and replaces the rvClosed of the first round.
    EXPECT_EQ(thread.getResult(), rvUnknown);
    EXPECT_EQ(thread.getRunTime().count, 0);
    EXPECT_NE(thread.getId(), firstId);
    // The second round stops like the first: reset cleared the earlier stop.
    ASSERT_EQ(thread.start(), rvOK);
    // Waits just for the created state to pass, so it would also return if the body had already
    // ended.
    thread.waitRunning();
    thread.stop();
    EXPECT_EQ(thread.getState(), threadEnded);
    EXPECT_EQ(thread.getResult(), rvClosed);
}

TEST(Thread, StopRequestNeedsSupport)
{
    TestThread plain({}, false);
    // A refused request leaves the flag clear as well, so a polling body would not notice it.
    EXPECT_EQ(plain.requestStop(), rvNotSupported);
    EXPECT_FALSE(plain.isStopRequested());
    TestThread stoppable({}, true);
    EXPECT_EQ(stoppable.requestStop(), rvOK);
    EXPECT_TRUE(stoppable.isStopRequested());
}

TEST(Thread, StopOfANeverStartedThreadOnlyRunsTheEndStepOnce)
{
    TestThread thread;
    thread.endResult = rvClosed;
    // Without a thread to wait for, stop hands back what onEnd returns. The second call finds the
    // end step done and gives rvOK.
    EXPECT_EQ(thread.stop(), rvClosed);
    EXPECT_EQ(thread.stop(), rvOK);
    EXPECT_EQ(thread.endCalls, 1);
    EXPECT_EQ(thread.interrupts, 0);
}

TEST(Thread, StopRequestEndsAPollingBodyWithoutInterrupt)
{
    TestThread thread(TestThread::untilStopRequested);
    ASSERT_EQ(thread.start(), rvOK);
    thread.waitRunning();
    const auto began = Clock::now();
    EXPECT_EQ(thread.stop(), rvOK);
    // The fixture's stopWait defaults to 60000 ms, so ending within 2000 shows that the body's
    // polling did it and not the time limit.
    EXPECT_LT(millisSince(began), 2000);
    EXPECT_EQ(thread.getState(), threadEnded);
    EXPECT_EQ(thread.getResult(), rvClosed);
    EXPECT_EQ(thread.interrupts, 0);
}

TEST(Thread, StopRightAfterStartWaitsForTheBody)
{
    // The body has not reached onStart yet; stop must still ask it to end and wait.
    for (int i = 0; i < 20; ++i) {
        // Repeated because the gap between start and the body is a matter of timing that a single
        // round could miss.
        TestThread thread(TestThread::untilStopRequested);
        ASSERT_EQ(thread.start(), rvOK);
        thread.stop();
        ASSERT_EQ(thread.getState(), threadEnded);
        // rvClosed comes from the polling body itself, so the early stop did not make the thread
        // skip it.
        EXPECT_EQ(thread.getResult(), rvClosed);
    }
}

TEST(Thread, BodyThatIgnoresTheStopIsInterruptedAfterTheStopWait)
{
    struct Case {
        bool stoppable;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        // The 50 ms stopWait also applies without stop support: both cases wait it out before the
        // interrupt.
        TestThread thread(TestThread::untilInterrupted, c.stoppable, 50);
        ASSERT_EQ(thread.start(), rvOK);
        thread.waitRunning();
        const auto began = Clock::now();
        thread.stop();
        EXPECT_GE(millisSince(began), 50);
        EXPECT_EQ(thread.interrupts, 1);
        // Interrupted, not killed: the thread ran its own end.
        EXPECT_EQ(thread.getState(), threadEnded);
        // The value the body returns after seeing the interrupt, so its result is kept.
        EXPECT_EQ(thread.getResult(), rvAbandon);
        EXPECT_EQ(thread.endCalls, 2);
    }
}

TEST(Thread, DestructorWaitsForTheThread)
{
    std::atomic<bool> bodyDone{false};
    {
        TestThread thread([&](TestThread& self) {
            TestThread::untilStopRequested(self);
            // Keeps the body busy after it has seen the request. A destructor that asked without
            // waiting would leave bodyDone false at the check.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bodyDone = true;
            return rvOK;
        });
        ASSERT_EQ(thread.start(), rvOK);
        thread.waitRunning();
    }
    EXPECT_TRUE(bodyDone);
}

TEST(Thread, RunTime)
{
    TestThread thread([](TestThread&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return rvOK;
    });
    EXPECT_EQ(thread.getRunTime().count, 0);
    runToEnd(thread);
    const int64_t ran = thread.getRunTime().count;
    EXPECT_GE(ran, 25);  // wall-clock based, a little slack
    EXPECT_LT(ran, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Unchanged 10 ms later, so the end time is held and not read from the clock on each call.
    EXPECT_EQ(thread.getRunTime().count, ran);  // frozen once ended
}
