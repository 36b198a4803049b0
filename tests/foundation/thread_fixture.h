#pragma once

#include "foundation/thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A thread whose body, stop support and hooks a test chooses. The body gets the
// thread itself, so it can poll isStopRequested().
class TestThread : public sXPThread {
public:
    using Body = std::function<ereturnvalue(TestThread&)>;

    explicit TestThread(Body body = {}, bool stoppable = true, int64_t stopWaitMillis = 60000)
        : body(std::move(body)), stoppable(stoppable)
    {
        stopWait = sXPTimeSpanMillis(stopWaitMillis);
    }
    ~TestThread() override { stop(); }

    bool supportsStopRequest() override { return stoppable; }
    ereturnvalue run() override { return body ? body(*this) : rvOK; }
    ereturnvalue onStart() override
    {
        const ereturnvalue r = sXPThread::onStart();
        return startResult == rvOK ? r : startResult;
    }
    ereturnvalue onEnd() override
    {
        ++endCalls;
        return endResult;
    }
    void interrupt() override
    {
        ++interrupts;
        interrupted = true;
    }
    ereturnvalue notify(int32_t a, int32_t) override
    {
        lastNotify = a;
        return notifyResult;
    }

    // Polls the stop request the way every thread loop must (well within a second).
    static ereturnvalue untilStopRequested(TestThread& self)
    {
        while (!self.isStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return rvClosed;
    }
    // Ignores the stop request; only the interrupt hook ends it.
    static ereturnvalue untilInterrupted(TestThread& self)
    {
        while (!self.interrupted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return rvAbandon;
    }

    // Waits (briefly) until the body has started.
    void waitRunning() const
    {
        while (getState() == threadCreated)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Body body;
    bool stoppable;
    ereturnvalue startResult = rvOK;
    ereturnvalue endResult = rvOK;
    ereturnvalue notifyResult = rvOK;
    std::atomic<int> endCalls{0};
    std::atomic<int> interrupts{0};
    std::atomic<bool> interrupted{false};
    std::atomic<int32_t> lastNotify{0};
};
