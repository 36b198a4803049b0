#pragma once

#include <cstdint>

// The system's clocks. Wall time for dates and file times; the monotonic clock
// for tick counts and waits, so a change of the wall clock never stretches a wait.
struct sOSClock {
    // Milliseconds since 1970-01-01 00:00 UTC (CLOCK_REALTIME).
    static std::int64_t systemTimeMillis();
    // Milliseconds of CLOCK_MONOTONIC.
    static std::int64_t monotonicMillis();
    // The low 32 bits of monotonicMillis: it wraps after about 49.7 days.
    static std::uint32_t tickCount();
    // Suspends the calling thread; 0 (or less) gives up the rest of the time slice.
    static void sleepMillis(std::int64_t millis);
};
