/*
 * Checks sXPFileTime, a signed count of 100-nanosecond ticks since the start of 1601, and its
 * conversion to and from the calendar fields of sXPDateTime. Dates go in through the constructor,
 * are moved by time spans or between UTC and local time, and are read back as ticks or as fields.
 * A count of zero doubles as "no time": invalid dates produce it, and the zone conversions refuse
 * it, while plain arithmetic treats it like any other number.
 */
#include "foundation/file_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "foundation/date_time.h"
#include "tests/foundation/date_fixture.h"
#include "tests/platform/time_zone_fixture.h"

namespace {

// Ticks from 1 January 1601 to 1 January 1970: 134774 days of 864000000000 ticks each.
constexpr std::int64_t ticks1970 = 116444736000000000;

}  // namespace

TEST(FileTime, FromDateFieldsOrZeroWhenNoSuchDate)
{
    struct Case {
        const char* what;
        sXPDateTime date;
        std::int64_t ticks;
    };
    // An hour is 36000000000 ticks, a minute 600000000, a second 10000000 and a millisecond 10000.
    // 29 February 2000 lies 10957 + 31 + 28 = 11016 days after the epoch. The first case is one
    // millisecond past the start of 1601, because midnight itself counts as 0 and could not be
    // told from a refused date. Fields out of range are refused and never carried over, so 31
    // April does not become 1 May.
    const Case cases[] = {
        {"the first millisecond", makeDate(1601, 1, 1, 0, 0, 0, 1), 10000},
        {"the Unix epoch", makeDate(1970, 1, 1), ticks1970},
        {"every field counts", makeDate(1970, 1, 2, 3, 4, 5, 6), ticks1970 + 864000000000 + 3 * 36000000000LL
                                                                       + 4 * 600000000LL + 5 * 10000000 + 60000},
        {"29 Feb of a leap year", makeDate(2000, 2, 29), ticks1970 + 11016LL * 864000000000},
        {"the last year", makeDate(30827, 12, 31, 23, 59, 59, 999), 9223149887999990000},
        {"blank", sXPDateTime(), 0},
        {"31 April", makeDate(2009, 4, 31), 0},
        {"29 Feb 1900 (century)", makeDate(1900, 2, 29), 0},
        {"29 Feb 2009", makeDate(2009, 2, 29), 0},
        {"month 13", makeDate(2009, 13, 1), 0},
        {"day 0", makeDate(2009, 1, 0), 0},
        {"hour 24", makeDate(2009, 1, 1, 24), 0},
        {"second 60", makeDate(2009, 1, 1, 0, 0, 60), 0},
        {"millisecond 1000", makeDate(2009, 1, 1, 0, 0, 0, 1000), 0},
        {"before 1601", makeDate(1600, 12, 31, 23, 59, 59), 0},
        {"after 30827", makeDate(30828, 1, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sXPFileTime(c.date).ticks, c.ticks);
    }
}

TEST(FileTime, DayOfWeekAndGmtFlagPlayNoPart)
{
    sXPDateTime a = makeDate(2009, 3, 14, 15, 9, 26, 535);
    sXPDateTime b = a;
    // The tick count comes from the year down to the millisecond only, so a different weekday or
    // flag must not change it.
    b.dayOfWeek = 3;
    b.isGmt = false;
    EXPECT_EQ(sXPFileTime(a), sXPFileTime(b));
}

TEST(FileTime, AgreesWithTheCalendarEveryDayForCenturies)
{
    // An independent calendar: the standard library's civil days since 1970.
    using namespace std::chrono;
    // Covers two full 400-year cycles, with 1700, 1800 and 1900, which have no leap day, and 2000
    // and 2400, which have one.
    const sys_days first = sys_days(year(1601) / January / 1);
    const sys_days last = sys_days(year(2405) / March / 1);
    for (sys_days d = first; d <= last; d += days(1)) {
        const year_month_day ymd(d);
        // The hour keeps the count for the very first day away from 0, which would mean "no time".
        const sXPDateTime date = makeDate(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), 13);
        const sXPFileTime ft(date);
        const std::int64_t daysSince1970 = d.time_since_epoch().count();
        // The fatal form stops at the first wrong day; a single slip in the leap rule would
        // otherwise report every later day too.
        ASSERT_EQ(ft.ticks, ticks1970 + daysSince1970 * 864000000000 + 13 * 36000000000LL)
            << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day());
        const sXPDateTime back(ft);
        ASSERT_EQ(back, date);
        // ISO numbering runs from 1 for Monday to 7 for Sunday, so Sunday is not 0 here.
        ASSERT_EQ(back.dayOfWeek, int(weekday(d).iso_encoding()));
    }
}

TEST(FileTime, ZeroAndClear)
{
    sXPFileTime t;
    EXPECT_TRUE(t.isZero());
    t.setNow();
    EXPECT_FALSE(t.isZero());
    t.clear();
    EXPECT_TRUE(t.isZero());
}

TEST(FileTime, NowIsTheSystemClock)
{
    sXPFileTime now;
    now.setNow();
    const auto unixMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const std::int64_t expected = ticks1970 + unixMillis * 10000;
    // The two clock readings are taken one after the other, so they may differ by up to 2000 ms,
    // which is 20000000 ticks.
    EXPECT_LT(std::abs(now.ticks - expected), 2000 * 10000);
}

TEST(FileTime, DifferenceInMillis)
{
    const sXPFileTime a(ticks1970);
    sXPFileTime b = a;
    b.addMillis(sXPTimeSpanMillis(1500));
    EXPECT_EQ(a.difference(a).count, 0);
    // The result is the object minus the argument, so the later time gives the positive number.
    EXPECT_EQ(b.difference(a).count, 1500);
    EXPECT_EQ(a.difference(b).count, -1500);
    // Sub-millisecond ticks are dropped towards zero.
    EXPECT_EQ(sXPFileTime(19999).difference(sXPFileTime(0)).count, 1);
    // -19999 ticks are -1.9999 ms and give -1; rounding down would give -2.
    EXPECT_EQ(sXPFileTime(0).difference(sXPFileTime(19999)).count, -1);
    sXPFileTime now;
    now.setNow();
    EXPECT_LT(sXPFileTime().difference(now).count, -12000000000000LL);  // 380 years and more
}

TEST(FileTime, AddAndSubtractByUnit)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*move)(sXPFileTime&);
        std::int64_t ticks;
    };
    // A negative span turns the direction around: adding -1 day equals subtracting 1 day, and
    // subtracting -1 day moves forward.
    const Case cases[] = {
        {"add 1 day", [](sXPFileTime& t) { t.addDays(sXPTimeSpanDays(1)); }, 864000000000},
        {"add 2 hours", [](sXPFileTime& t) { t.addHours(sXPTimeSpanHours(2)); }, 72000000000},
        {"add 3 minutes", [](sXPFileTime& t) { t.addMinutes(sXPTimeSpanMinutes(3)); }, 1800000000},
        {"add 4 seconds", [](sXPFileTime& t) { t.addSeconds(sXPTimeSpanSeconds(4)); }, 40000000},
        {"add 5 millis", [](sXPFileTime& t) { t.addMillis(sXPTimeSpanMillis(5)); }, 50000},
        {"add -1 day", [](sXPFileTime& t) { t.addDays(sXPTimeSpanDays(-1)); }, -864000000000},
        {"subtract 1 day", [](sXPFileTime& t) { t.subtractDays(sXPTimeSpanDays(1)); }, -864000000000},
        {"subtract 2 hours", [](sXPFileTime& t) { t.subtractHours(sXPTimeSpanHours(2)); }, -72000000000},
        {"subtract 3 minutes", [](sXPFileTime& t) { t.subtractMinutes(sXPTimeSpanMinutes(3)); }, -1800000000},
        {"subtract -1 day", [](sXPFileTime& t) { t.subtractDays(sXPTimeSpanDays(-1)); }, 864000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sXPFileTime t(ticks1970);
        c.move(t);
        EXPECT_EQ(t.ticks - ticks1970, c.ticks);
    }
    // Zero is not special to the arithmetic.
    sXPFileTime zero;
    zero.addDays(sXPTimeSpanDays(1));
    const sXPDateTime date(zero);
    EXPECT_EQ(date, makeDate(1601, 1, 2));
}

TEST(FileTime, OrderedAsASignedCount)
{
    // An unsigned comparison would put -1 above every other time.
    EXPECT_LT(sXPFileTime(-1), sXPFileTime(0));
    EXPECT_LT(sXPFileTime(5), sXPFileTime(6));
    EXPECT_EQ(sXPFileTime(6), sXPFileTime(6));
}

TEST(FileTime, LocalConversionUsesTheRuleOfThatDate)
{
    sTimeZoneScope zone(zoneNewYork);
    struct Case {
        const char* what;
        sXPDateTime utc;
        sXPDateTime local;
    };
    // New York is 5 hours behind UTC in winter and 4 in summer, and the date being converted
    // decides, not today's. On 8 March 2009 clocks jump from 2:00 to 3:00 at 07:00 UTC, so that
    // moment reads 3:00. On 1 November 07:00 UTC reads 2:00, just past the hour that occurs twice,
    // so the way back to UTC has one answer. The 250 ms must survive both directions.
    const Case cases[] = {
        {"winter", makeDate(2009, 1, 15, 12, 0, 0, 250), makeDate(2009, 1, 15, 7, 0, 0, 250)},
        {"summer", makeDate(2009, 7, 15, 12, 0, 0, 250), makeDate(2009, 7, 15, 8, 0, 0, 250)},
        {"into the previous day", makeDate(2009, 1, 1, 3, 30), makeDate(2008, 12, 31, 22, 30)},
        {"just after clocks go forward", makeDate(2009, 3, 8, 7, 0), makeDate(2009, 3, 8, 3, 0)},
        {"an hour after clocks go back", makeDate(2009, 11, 1, 7, 0), makeDate(2009, 11, 1, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sXPFileTime t(c.utc);
        EXPECT_EQ(t.toLocal(), rvOK);
        EXPECT_EQ(sXPDateTime(t), c.local);
        // Converts the same object back, so any error in either direction shows against the
        // starting time.
        EXPECT_EQ(t.toUtc(), rvOK);
        EXPECT_EQ(sXPDateTime(t), c.utc);
    }
}

TEST(FileTime, ZeroIsNotConverted)
{
    // A zone with a real offset is set, so a zero that was shifted by mistake would no longer be
    // zero.
    sTimeZoneScope zone(zoneNewYork);
    sXPFileTime t;
    EXPECT_EQ(t.toLocal(), rvEmpty);
    EXPECT_TRUE(t.isZero());
    EXPECT_EQ(t.toUtc(), rvEmpty);
    EXPECT_TRUE(t.isZero());
}
