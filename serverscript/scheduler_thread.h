#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/signal_event.h"
#include "foundation/thread.h"
#include "foundation/time_span.h"

// The one worker thread of background scripts: it starts the autoexec script
// as the first job, then drives the scheduler's passes while jobs make
// progress and sleeps on its wake event when every job waits or none is left.
// Deleting it stops it (never by killing: a slice in progress ends through
// the interpreter's stop poll) and only then deletes the scheduler and its jobs.
class sScriptSchedulerThread : public sXPThread {
public:
    enum estate { stateStartUp = 0, stateStepJobs = 1, stateWaitForWork = 2, stateEnd = 3 };

    sScriptSchedulerThread();
    ~sScriptSchedulerThread() override;

    bool supportsStopRequest() override { return true; }
    ereturnvalue requestStop() override;
    ereturnvalue run() override;
    // Called when the stop wait has passed: says so, and the wait goes on.
    void interrupt() override;

    // Waits without time-out until the body has begun.
    void waitStarted();
    std::int32_t currentState() const { return state.load(); }

    ereturnvalue startUp();
    ereturnvalue stepJobs();
    ereturnvalue waitForWork();
    void runAutoexecScript();
    void setState(std::int32_t next) { state.store(next); }

private:
    std::atomic<std::int32_t> state{stateStartUp};
    sXPSignalEvent wakeEvent{1};
    sXPSignalEvent startedEvent{1};
    sXPTimeSpanMillis nextWake{0};
};
