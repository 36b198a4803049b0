/*
 * Reads the system's clocks in whole milliseconds and sleeps for a given time. Both clocks share
 * readMillis, and tickCount is the monotonic value cut to 32 bits.
 */
#include "platform/os_clock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

std::int64_t readMillis(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::int64_t sOSClock::systemTimeMillis()
{
    return readMillis(CLOCK_REALTIME);
}

std::int64_t sOSClock::monotonicMillis()
{
    return readMillis(CLOCK_MONOTONIC);
}

std::uint32_t sOSClock::tickCount()
{
    return static_cast<std::uint32_t>(monotonicMillis());
}

void sOSClock::sleepMillis(std::int64_t millis)
{
    if (millis <= 0) {
        sched_yield();
        return;
    }
    // 2500 ms becomes 2 s and 500000000 ns; the nanosecond part must stay below one second.
    timespec left {static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1000000};
    // A signal may cut the sleep short; sleep on for what is left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
