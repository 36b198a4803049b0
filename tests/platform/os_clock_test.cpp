/*
 * Checks sOSClock against the standard wall clock and its 32-bit tick count against its own 64-bit
 * monotonic clock.
 */
#include "platform/os_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

TEST(OSClock, SystemTimeIsTheWallClock)
{
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    EXPECT_LT(std::llabs(sOSClock::systemTimeMillis() - wall), 2000);
}

TEST(OSClock, TickCountIsTheMonotonicClockInThirtyTwoBits)
{
    // The tick is read between two monotonic readings, so their low 32 bits must enclose it; the
    // sleep forces them 15 ms apart.
    const std::int64_t before = sOSClock::monotonicMillis();
    const std::uint32_t ticks = sOSClock::tickCount();
    sOSClock::sleepMillis(15);
    const std::int64_t after = sOSClock::monotonicMillis();
    EXPECT_GE(after - before, 15);
    EXPECT_GE(ticks, static_cast<std::uint32_t>(before));
    EXPECT_LE(ticks, static_cast<std::uint32_t>(after));
}
