#pragma once

#include "foundation/critical_section.h"

#include <cstdint>

// Process-wide sequence numbers: one series each for threads, script jobs and the
// scheduler's wait objects. Each series starts at 1 and never repeats a number
// while the object lives.
class sXPIdCounters : public sXPCriticalSection {
public:
    // The process-wide object, made on the first call.
    static sXPIdCounters* instance();
    // Deletes the object; the next instance() starts every series again at 1.
    static void destroyInstance();

    sXPIdCounters();

    void reset();
    int32_t nextThreadId();
    int32_t nextJobId();
    int32_t nextWaitId();

private:
    int32_t next(int32_t& counter);

    int32_t threads = 0;
    int32_t jobs = 0;
    int32_t waits = 0;
};
