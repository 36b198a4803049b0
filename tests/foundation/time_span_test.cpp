/*
 * Checks the time span types, which hold a count in their own unit and convert through a common
 * tick of 100 ns, 10000 to the millisecond. Two templates reduce each type to plain functions, so
 * that one table can cover units from milliseconds to years. The other tests cover copying, direct
 * conversion from milliseconds, overflow and sleepMillis.
 */
#include "foundation/time_span.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/os_clock.h"

namespace {

// Both directions through the base, as an operation that takes "a span of any unit" sees them.
template <class Span>
std::int64_t ticksFor(std::int64_t count)
{
    // Called through the base, where the unit is not known, so the right factor has to come from
    // the derived type.
    const Span span(count);
    const sXPTimeSpan& base = span;
    return base.getTicks();
}

template <class Span>
std::int64_t countFromTicks(std::int64_t ticks)
{
    // Starts from a count that no case expects, so a setTicks that added to the old count or left
    // it alone would show.
    Span span(123);
    sXPTimeSpan& base = span;
    base.setTicks(ticks);
    return span.count;
}

}  // namespace

TEST(TimeSpan, EachUnitConvertsThroughTicks)
{
    struct Case {
        const char* unit;
        std::int64_t ticksOfOne;
        std::int64_t (*toTicks)(std::int64_t);
        std::int64_t (*fromTicks)(std::int64_t);
    };
    // The factors build on each other: a day is 86400 * 10000000 = 864000000000 ticks, and a month
    // is 30 of those.
    const Case cases[] = {
        {"millis", 10000, ticksFor<sXPTimeSpanMillis>, countFromTicks<sXPTimeSpanMillis>},
        {"seconds", 10000000, ticksFor<sXPTimeSpanSeconds>, countFromTicks<sXPTimeSpanSeconds>},
        {"minutes", 600000000, ticksFor<sXPTimeSpanMinutes>, countFromTicks<sXPTimeSpanMinutes>},
        {"hours", 36000000000, ticksFor<sXPTimeSpanHours>, countFromTicks<sXPTimeSpanHours>},
        {"days", 864000000000, ticksFor<sXPTimeSpanDays>, countFromTicks<sXPTimeSpanDays>},
        {"months of 30 days", 25920000000000, ticksFor<sXPTimeSpanMonths>, countFromTicks<sXPTimeSpanMonths>},
        {"years of 365 days", 315360000000000, ticksFor<sXPTimeSpanYears>, countFromTicks<sXPTimeSpanYears>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(c.toTicks(1), c.ticksOfOne);
        EXPECT_EQ(c.toTicks(-3), -3 * c.ticksOfOne);
        EXPECT_EQ(c.toTicks(0), 0);
        // Whole units come back; a remainder is dropped towards zero either way.
        EXPECT_EQ(c.fromTicks(5 * c.ticksOfOne), 5);
        // For millis this is 19999 ticks, which gives 1, and -19999 gives -1 where rounding down
        // would give -2.
        EXPECT_EQ(c.fromTicks(2 * c.ticksOfOne - 1), 1);
        EXPECT_EQ(c.fromTicks(-(2 * c.ticksOfOne - 1)), -1);
        EXPECT_EQ(c.fromTicks(c.ticksOfOne - 1), 0);
    }
}

TEST(TimeSpan, DefaultsToZeroAndCopiesByValue)
{
    sXPTimeSpanMillis zero;
    EXPECT_EQ(zero.count, 0);
    EXPECT_EQ(zero.getTicks(), 0);
    sXPTimeSpanDays days(4);
    sXPTimeSpanDays copy = days;
    days.count = 9;
    EXPECT_EQ(copy.count, 4);
}

TEST(TimeSpan, ConversionsFromMillisTruncateTowardsZero)
{
    struct Case {
        std::int64_t millis;
        std::int64_t seconds, minutes, hours, days;
    };
    // Each column is the whole span in that unit, not a clock field: 172800000 ms is 48 hours and
    // also 2 days. One millisecond short of a day, 86399999, still counts 0 days.
    const Case cases[] = {
        {1999, 1, 0, 0, 0},
        {-1999, -1, 0, 0, 0},
        {59999, 59, 0, 0, 0},
        {60000, 60, 1, 0, 0},
        {-7200000, -7200, -120, -2, 0},
        {86399999, 86399, 1439, 23, 0},
        {172800000, 172800, 2880, 48, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millis);
        const sXPTimeSpanMillis ms(c.millis);
        EXPECT_EQ(sXPTimeSpanSeconds(ms).count, c.seconds);
        EXPECT_EQ(sXPTimeSpanMinutes(ms).count, c.minutes);
        EXPECT_EQ(sXPTimeSpanHours(ms).count, c.hours);
        EXPECT_EQ(sXPTimeSpanDays(ms).count, c.days);
    }
}

TEST(TimeSpan, ProductsBeyondSixtyFourBitsWrapWithoutFault)
{
    // The count is any signed 64-bit value; the product wraps as the machine does.
    const sXPTimeSpanYears huge(INT64_MAX);
    // Compared as unsigned, where wrapping is defined. The factor is even, so (2^63 - 1) times it
    // leaves minus the factor modulo 2^64: as a signed value, -315360000000000.
    EXPECT_EQ(static_cast<std::uint64_t>(huge.getTicks()),
              static_cast<std::uint64_t>(INT64_MAX) * 315360000000000ULL);
}

TEST(TimeSpan, SleepWaitsAtLeastTheSpan)
{
    const std::int64_t start = sOSClock::monotonicMillis();
    sleepMillis(sXPTimeSpanMillis(20));
    EXPECT_GE(sOSClock::monotonicMillis() - start, 20);
    // Zero and below only yield: far less than a long span, even on a busy machine.
    const std::int64_t yieldStart = sOSClock::monotonicMillis();
    sleepMillis(sXPTimeSpanMillis(0));
    sleepMillis(sXPTimeSpanMillis(-5000));
    // Had -5000 been taken as a length of 5000 ms, this limit would be passed.
    EXPECT_LT(sOSClock::monotonicMillis() - yieldStart, 2000);
}
