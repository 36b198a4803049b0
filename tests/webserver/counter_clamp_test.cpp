#include "webserver/counter_clamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int top = std::numeric_limits<std::int32_t>::max();

// Byte counts of one response (sc-bytes, bytesSent) and the statistics leave
// through 32-bit fields: from 2 GiB on they stop at the top, never wrap.
TEST(CounterClamp, WideCountsStopAtTheTopOfTheThirtyTwoBitField)
{
    struct Case {
        std::uint64_t count;
        int expected;
    };
    const Case unsignedCases[] = {
        {0, 0},
        {1000, 1000},
        {0x7FFFFFFFu, top},
        {0x80000000u, top},             // 2 GiB: negative if cast
        {0xFFFFFFFFu, top},             // just under 4 GiB
        {0x100000005u, top},            // 4 GiB and 5: 5 if cut to 32 bits
        {std::numeric_limits<std::uint64_t>::max(), top},
    };
    for (const Case& c : unsignedCases)
        EXPECT_EQ(clampCounter(c.count), c.expected) << c.count;

    const std::int64_t signedCases[][2] = {
        {-1, 0},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {42, 42},
        {std::int64_t{1} << 31, top},
        {std::numeric_limits<std::int64_t>::max(), top},
    };
    for (const auto& c : signedCases)
        EXPECT_EQ(clampCounter(c[0]), c[1]) << c[0];
}

}  // namespace
