#pragma once

#include <cstdint>

#include "foundation/file_time.h"

// What a background script can wait on without blocking a thread: the end of a
// job, a point in time, or a count of a semaphore. The scheduler owns every
// object and reaches it by id; scripts hold only the id.
enum escriptwaitkind : std::int32_t {
    wkJobCompletion = 0,
    wkSleep = 3,
    wkSemaphore = 7,
    wkUnset = 8,
};

class sScriptWaitObject {
public:
    // An object lives this long after it was made, or, for a job's completion,
    // after the job ended, while nobody has registered as its waiter.
    static constexpr std::int64_t lifetimeSeconds = 180;

    // Takes the next process-wide wait id; created := now, expiry 180 s later.
    explicit sScriptWaitObject(const sXPFileTime& now);

    // -1 (nobody registered) turns into 1, otherwise one more.
    void addWaiter();
    // One fewer while above 0; 0 lets the next purge delete the object.
    void removeWaiter();
    // Marks the awaited thing as happened, for good. A job's completion
    // object starts its 180 seconds from here: its job may have run longer.
    void setSignalled(const sXPFileTime& now);
    // Semaphore: takes one count when there is one. Sleep: true once now has
    // reached the target. Any other kind: the flag.
    bool isSignalled(const sXPFileTime& now);
    // A sleep that has not yet been seen to end; only these set wake-up times.
    bool isPendingSleep() const { return kind == wkSleep && !signalled; }

    std::int32_t waiterCount = -1;
    sXPFileTime created;
    sXPFileTime expiry;
    bool signalled = false;
    std::int32_t semaphoreMaximum = 0;
    std::int32_t semaphoreCount = 0;
    std::int32_t id = 0;
    std::int32_t kind = wkUnset;
    std::int32_t jobId = 0;
    sXPFileTime targetTime;
};
