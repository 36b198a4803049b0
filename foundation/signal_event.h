#pragma once

#include "foundation/result_codes.h"
#include "foundation/time_span.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// An auto-reset event with numbered slots that tells the waiter which signal came.
// Several set() calls before one wake give one wake, and the waiter sees only the
// slot set last; slot flags are raised and never lowered.
class sXPSignalEvent {
public:
    explicit sXPSignalEvent(int32_t slotCount);
    virtual ~sXPSignalEvent();
    sXPSignalEvent(const sXPSignalEvent&) = delete;
    sXPSignalEvent& operator=(const sXPSignalEvent&) = delete;

    // Raises the slot's flag and wakes one waiter; returns the flag's previous
    // value. Throws rvPrograming for a slot outside 0..N-1.
    int set(int32_t slot);
    // Waits without time limit; returns the slot set last. Throws rvOSError when
    // the wait fails.
    int32_t wait();
    // Waits at most span: rvOK when signalled, rvTimedOut when the time ran out.
    // Throws rvOSError when the wait fails.
    ereturnvalue waitFor(sXPTimeSpanMillis span);

    // The process-wide event with 32 slots, never deleted. Slots: 1 the
    // application stops, 2 it pauses or resumes, 4 a thread ended.
    static sXPSignalEvent& getGlobal();

private:
    std::mutex mutex;
    std::condition_variable signalledChanged;
    std::vector<uint8_t> flags;
    int32_t lastSlot = -1;
    bool signalled = false;
    // The slot of a signal no waiter has taken yet, -1 for none; read without
    // the lock, so that setting it again (every thread's end sets slot 4)
    // costs nothing while it is pending.
    std::atomic<int32_t> pendingSlot{-1};
};
