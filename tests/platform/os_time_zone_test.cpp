/*
 * Checks the offsets from UTC that sOSTimeZone reports, in seconds, for zones whose rules are
 * known. Each test enters a zone through sTimeZoneScope, which sets it for the process and puts
 * the former TZ back on leaving, so one table row cannot affect the next. Fixed dates give exact
 * answers; the bias takes no date, so its test accepts two values.
 */
#include "platform/os_time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "tests/platform/time_zone_fixture.h"

namespace {

// Seconds since 1970 of a UTC (or wall-clock) time in 2009.
constexpr std::int64_t jan15 = 1231977600;    // 2009-01-15 00:00
constexpr std::int64_t jul15 = 1247616000;    // 2009-07-15 00:00
constexpr std::int64_t mar8 = 1236470400;     // 2009-03-08 00:00, clocks go forward at 2:00 local
constexpr std::int64_t nov1 = 1257033600;     // 2009-11-01 00:00, clocks go back at 2:00 local
constexpr std::int64_t hour = 3600;

}  // namespace

TEST(OSTimeZone, OffsetFollowsTheRuleOfEachDate)
{
    struct Case {
        std::string_view zone;
        std::int64_t winter;
        std::int64_t summer;
    };
    const Case cases[] = {
        {zoneUtc, 0, 0},
        {zoneNewYork, -5 * hour, -4 * hour},
        {zoneIndia, 19800, 19800},
        {zoneAdelaide, 37800, 34200},  // southern hemisphere: daylight time in January
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        sTimeZoneScope zone(c.zone);
        // Both dates lie weeks away from a change, so asking by UTC and by local time must give
        // the same offset; for Adelaide in January that is 10.5 * 3600 = 37800.
        EXPECT_EQ(sOSTimeZone::offsetAtUtc(jan15 + 12 * hour), c.winter);
        EXPECT_EQ(sOSTimeZone::offsetAtUtc(jul15 + 12 * hour), c.summer);
        EXPECT_EQ(sOSTimeZone::offsetAtLocal(jan15 + 12 * hour), c.winter);
        EXPECT_EQ(sOSTimeZone::offsetAtLocal(jul15 + 12 * hour), c.summer);
    }
}

TEST(OSTimeZone, LocalTimesAroundTheChanges)
{
    // 2:30 on 8 March is never shown by a clock; at -5 hours it means 7:30 UTC, which is shown as
    // 3:30. 1:30 on 1 November comes twice, and -4 hours picks 5:30 UTC, the earlier one.
    sTimeZoneScope zone(zoneNewYork);
    struct Case {
        const char* what;
        std::int64_t local;
        std::int64_t offset;
    };
    const Case cases[] = {
        {"before going forward", mar8 + 1 * hour + 59 * 60, -5 * hour},
        {"skipped hour: read as standard time", mar8 + 2 * hour + 30 * 60, -5 * hour},
        {"after going forward", mar8 + 3 * hour, -4 * hour},
        {"before going back", nov1 + 0 * hour + 59 * 60, -4 * hour},
        {"repeated hour: the first of the two", nov1 + 1 * hour + 30 * 60, -4 * hour},
        {"after going back", nov1 + 2 * hour, -5 * hour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sOSTimeZone::offsetAtLocal(c.local), c.offset);
    }
}

TEST(OSTimeZone, BiasIsZeroWithoutDaylightRules)
{
    struct Case {
        std::string_view zone;
        int standard;
        int daylight;
    };
    const Case cases[] = {
        {zoneUtc, 0, 0},
        {zoneIndia, 0, 0},
        {zoneNewYork, 300, 240},
        {zoneAdelaide, -570, -630},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        sTimeZoneScope zone(c.zone);
        // The bias is in minutes with the sign opposite to the offset, so -5 hours gives 300.
        // Which of the two values is right depends on the day of the run.
        const int bias = sOSTimeZone::biasMinutes();
        EXPECT_TRUE(bias == c.standard || bias == c.daylight) << bias;
    }
}

TEST(OSTimeZone, ReadsZoneinfoNames)
{
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York"))
        GTEST_SKIP() << "no zoneinfo files on this machine";
    // A zoneinfo file can hold different rules for different years; the rule text in zoneNewYork
    // would already put 2006-03-15 on daylight time.
    sTimeZoneScope zone("America/New_York");
    EXPECT_EQ(sOSTimeZone::offsetAtUtc(jan15), -5 * hour);
    EXPECT_EQ(sOSTimeZone::offsetAtUtc(jul15), -4 * hour);
    // Before 2007 the change came in April.
    EXPECT_EQ(sOSTimeZone::offsetAtUtc(1142380800), -5 * hour);  // 2006-03-15
}
