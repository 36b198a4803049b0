/*
 * Pins down how sXPDateTime moves between calendar fields, file-time ticks, Unix seconds and local
 * time. Adding years or months changes just those fields, while days and shorter units carry
 * through the calendar, recompute the weekday and come back flagged as GMT. A date that cannot be
 * converted turns blank, sometimes together with rvOK, so callers have to look at isBlank as well
 * as the return value. Comparison leaves out dayOfWeek and isGmt, which is why the tests check
 * those two on their own.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/foundation/date_fixture.h"
#include "tests/platform/time_zone_fixture.h"

TEST(DateTime, NewDateIsBlank)
{
    const sXPDateTime d;
    EXPECT_TRUE(d.isBlank());
    EXPECT_TRUE(d.isGmt);
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.dayOfWeek, 0);
    EXPECT_EQ(d.validate(), rvDataError);
    sXPDateTime copy = d;
    // A blank date is refused before the flag is touched, so it stays GMT. A filled date that
    // turns out not to be in the calendar ends up flagged local instead, as the New York test
    // shows.
    EXPECT_EQ(copy.toLocal(), rvEmpty);
    EXPECT_TRUE(copy.isGmt);
}

TEST(DateTime, FromFileTimeWithDayOfWeek)
{
    struct Case {
        std::int64_t ticks;
        sXPDateTime fields;
        int dayOfWeek;
    };
    // The two outer rows use literal ticks, the middle ones are round trips through sXPFileTime. A
    // tick is 100 ns and fractions of a millisecond are cut off: tick 1 reads as midnight, and
    // INT64_MAX, which is 922337203685.4775807 seconds after 1601 began, ends in 477 ms. Weekdays
    // run from 1 for Monday to 7 for Sunday.
    const Case cases[] = {
        {1, makeDate(1601, 1, 1), 1},  // 1601 began on a Monday
        {sXPFileTime(makeDate(1994, 11, 6, 8, 49, 37)).ticks, makeDate(1994, 11, 6, 8, 49, 37), 7},
        {sXPFileTime(makeDate(2009, 3, 14, 15, 9, 26, 535)).ticks, makeDate(2009, 3, 14, 15, 9, 26, 535), 6},
        {INT64_MAX, makeDate(30828, 9, 14, 2, 48, 5, 477), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        sXPDateTime d;
        // Starts out as local so that the check below proves setFileTime sets the flag itself.
        d.isGmt = false;
        d.setFileTime(sXPFileTime(c.ticks));
        EXPECT_EQ(d, c.fields);
        EXPECT_EQ(d.dayOfWeek, c.dayOfWeek);
        EXPECT_TRUE(d.isGmt);
    }
    // Zero ticks would be the first instant of 1601, but it counts as no time at all, just like
    // negative ticks. Starting from a filled date shows that the old fields are wiped and not left
    // standing.
    for (std::int64_t unconvertible : {std::int64_t {0}, std::int64_t {-1}, INT64_MIN}) {
        sXPDateTime d = makeDate(2009, 1, 1);
        d.setFileTime(sXPFileTime(unconvertible));
        EXPECT_TRUE(d.isBlank());
        EXPECT_TRUE(sXPDateTime(sXPFileTime(unconvertible)).isBlank());
    }
}

TEST(DateTime, SetTimeFromUnixSeconds)
{
    struct Case {
        std::int64_t seconds;
        sXPDateTime expected;
        int dayOfWeek;
    };
    // 951782400 is 11016 whole days: 10957 up to the start of 2000, then 31 for January and 28 to
    // reach 29 February, a leap day because 2000 divides by 400. The last row is one second short
    // of 2100.
    const Case cases[] = {
        {0, makeDate(1970, 1, 1), 4},
        {784111777, makeDate(1994, 11, 6, 8, 49, 37), 7},
        {951782400, makeDate(2000, 2, 29), 2},
        {4102444799, makeDate(2099, 12, 31, 23, 59, 59), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        sXPDateTime d;
        d.setTime(c.seconds);
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(d.dayOfWeek, c.dayOfWeek);
        EXPECT_TRUE(d.isGmt);
    }
    // One second before 1970 would fit on the file-time scale, which begins in 1601, yet negative
    // seconds are refused. INT64_MAX seconds cannot be expressed in 64-bit ticks, so it has to
    // give a blank date and not a wrapped one.
    for (std::int64_t refused : {std::int64_t {-1}, INT64_MIN, INT64_MAX}) {
        sXPDateTime d = makeDate(2009, 1, 1);
        d.setTime(refused);
        EXPECT_TRUE(d.isBlank()) << refused;
    }
}

TEST(DateTime, NowAndToday)
{
    sXPDateTime now;
    now.setNow();
    EXPECT_EQ(now.validate(), rvOK);
    EXPECT_TRUE(now.isGmt);
    EXPECT_GE(now.year, 2024);
    sXPDateTime today;
    today.setToday();
    EXPECT_EQ(today.hour + today.minute + today.second + today.millisecond, 0);
    EXPECT_LE(today, now);
    // Packs the date into one number, 20090314 for 14 March 2009, to compare three fields at once.
    // Both sides are GMT dates, so setToday has to cut at midnight GMT and not at local midnight.
    EXPECT_EQ(today.year * 10000 + today.month * 100 + today.day, now.year * 10000 + now.month * 100 + now.day);
}

TEST(DateTime, ValidateChecksRangesOnly)
{
    struct Case {
        const char* what;
        // A lambda without captures converts to a plain function pointer, so a row can hold its
        // own edit of the date.
        void (*change)(sXPDateTime&);
        ereturnvalue result;
    };
    const Case cases[] = {
        {"all in range", [](sXPDateTime&) {}, rvOK},
        {"31 February passes", [](sXPDateTime& d) { d.month = 2, d.day = 31; }, rvOK},
        {"any year passes", [](sXPDateTime& d) { d.year = -5; }, rvOK},
        {"month 0", [](sXPDateTime& d) { d.month = 0; }, rvDataError},
        {"month 13", [](sXPDateTime& d) { d.month = 13; }, rvDataError},
        {"day 32", [](sXPDateTime& d) { d.day = 32; }, rvDataError},
        {"hour 24", [](sXPDateTime& d) { d.hour = 24; }, rvDataError},
        {"minute -1", [](sXPDateTime& d) { d.minute = -1; }, rvDataError},
        {"second 60", [](sXPDateTime& d) { d.second = 60; }, rvDataError},
        {"millisecond 1000", [](sXPDateTime& d) { d.millisecond = 1000; }, rvDataError},
        {"dayOfWeek 0", [](sXPDateTime& d) { d.dayOfWeek = 0; }, rvDataError},
        {"dayOfWeek 8", [](sXPDateTime& d) { d.dayOfWeek = 8; }, rvDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The time fields sit at their upper limits, so the unchanged row also proves that
        // 23:59:59.999 is accepted. It passes just because makeDate leaves a weekday from 1 to 7;
        // with dayOfWeek 0 validate fails, as a later row shows.
        sXPDateTime d = makeDate(2009, 3, 14, 23, 59, 59, 999);
        c.change(d);
        EXPECT_EQ(d.validate(), c.result);
    }
}

TEST(DateTime, Normalise)
{
    sXPDateTime d = makeDate(2008, 2, 29, 12);
    d.isGmt = false;
    EXPECT_EQ(d.normalise(), rvOK);
    EXPECT_EQ(d, makeDate(2008, 2, 29, 12));
    // 29 February 2008 was a Friday. The weekday is worked out from the other fields, and the flag
    // is set to GMT without shifting the hour.
    EXPECT_EQ(d.dayOfWeek, 5);
    EXPECT_TRUE(d.isGmt);

    // In range but not in the calendar: blank, and still 1.
    for (sXPDateTime missing : {makeDate(2009, 2, 29), makeDate(2009, 4, 31), makeDate(1600, 1, 1)}) {
        // rvOK here means that the ranges were fine, not that a date came out. 29 February 2009
        // and 31 April do not exist, and 1600 lies before the file-time scale, so a caller has to
        // test isBlank after a successful call.
        EXPECT_EQ(missing.normalise(), rvOK);
        EXPECT_TRUE(missing.isBlank());
    }

    sXPDateTime outOfRange = makeDate(2009, 13, 1, 5);
    outOfRange.dayOfWeek = 4;
    // On a range error the fields from year to millisecond are kept, but the weekday is still
    // overwritten: 4 goes in and 1 comes out. Since == ignores the weekday, it needs the separate
    // check.
    EXPECT_EQ(outOfRange.normalise(), rvUnknownFormat);
    EXPECT_EQ(outOfRange, makeDate(2009, 13, 1, 5));
    EXPECT_EQ(outOfRange.dayOfWeek, 1);
}

TEST(DateTime, AddYearsAndMonthsMoveFieldsOnly)
{
    struct Case {
        sXPDateTime start;
        std::int64_t months;
        std::int64_t years;
        sXPDateTime expected;
    };
    // The year must be carried by rounding down, not towards zero. Counting months from 0, January
    // minus 13 is -13, which is two years back plus 11, so December 2007. In the same way -1201 is
    // 101 years back plus 11, giving December 1908.
    const Case cases[] = {
        {makeDate(2008, 11, 15), 12, 0, makeDate(2009, 11, 15)},
        {makeDate(2008, 11, 15), 14, 0, makeDate(2010, 1, 15)},
        {makeDate(2009, 1, 15), -1, 0, makeDate(2008, 12, 15)},
        {makeDate(2009, 1, 15), -13, 0, makeDate(2007, 12, 15)},
        {makeDate(2009, 12, 15), -12, 0, makeDate(2008, 12, 15)},
        {makeDate(2009, 1, 15), -12, 0, makeDate(2008, 1, 15)},
        {makeDate(2009, 6, 15), 0, 0, makeDate(2009, 6, 15)},
        {makeDate(2009, 1, 31), 1, 0, makeDate(2009, 2, 31)},  // the day is not adjusted
        {makeDate(2009, 1, 15), 1200, 0, makeDate(2109, 1, 15)},
        {makeDate(2009, 1, 15), -1201, 0, makeDate(1908, 12, 15)},
        {makeDate(2008, 2, 29, 10), 0, 1, makeDate(2009, 2, 29, 10)},
        {makeDate(2008, 2, 29, 10), 0, -8, makeDate(2000, 2, 29, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.start) + " months " + std::to_string(c.months));
        sXPDateTime d = c.start;
        // Weekday 6 and the local flag are marks that must survive, because these two calls
        // neither recompute the weekday nor convert anything. After them dayOfWeek may no longer
        // fit the date until normalise is called.
        d.dayOfWeek = 6;
        d.isGmt = false;
        // Both calls run for each row, so the count of 0 in one of them also checks that adding
        // nothing leaves the date alone.
        d.addMonths(sXPTimeSpanMonths(c.months));
        d.addYears(sXPTimeSpanYears(c.years));
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(d.dayOfWeek, 6);
        EXPECT_FALSE(d.isGmt);
    }
    // Counts far beyond any calendar wrap the year without fault.
    sXPDateTime d = makeDate(2009, 5, 1);
    d.addMonths(sXPTimeSpanMonths(INT64_MIN));
    d.addYears(sXPTimeSpanYears(INT64_MAX));
    // The wrapped year is of no use to check, but the month has to stay within 1 to 12 even for
    // the most negative count.
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
}

TEST(DateTime, ShorterUnitsCarryThroughTheCalendar)
{
    struct Case {
        const char* what;
        sXPDateTime start;
        void (*add)(sXPDateTime&);
        sXPDateTime expected;
        int dayOfWeek;
    };
    // Unlike years and months, these units give a real calendar date: 22:00 on 31 December plus 3
    // hours is 01:00 on 1 January. A start that cannot be converted is replaced by the beginning
    // of 1601, so its own fields are lost. Take care when chaining: 31 January 2009 plus one month
    // is 31 February, and adding a day to that lands on 2 January 1601.
    const Case cases[] = {
        {"day into a leap day", makeDate(2008, 2, 28), [](sXPDateTime& d) { d.addDays(sXPTimeSpanDays(1)); },
         makeDate(2008, 2, 29), 5},
        {"day past a common February", makeDate(2009, 2, 28), [](sXPDateTime& d) { d.addDays(sXPTimeSpanDays(1)); },
         makeDate(2009, 3, 1), 7},
        {"negative days back a year", makeDate(2009, 1, 1), [](sXPDateTime& d) { d.addDays(sXPTimeSpanDays(-1)); },
         makeDate(2008, 12, 31), 3},
        {"hours over the year end", makeDate(2009, 12, 31, 22),
         [](sXPDateTime& d) { d.addHours(sXPTimeSpanHours(3)); }, makeDate(2010, 1, 1, 1), 5},
        {"minutes", makeDate(2009, 3, 14, 23, 59),
         [](sXPDateTime& d) { d.addMinutes(sXPTimeSpanMinutes(1)); }, makeDate(2009, 3, 15), 7},
        {"seconds", makeDate(2009, 3, 14, 10, 0, 0),
         [](sXPDateTime& d) { d.addSeconds(sXPTimeSpanSeconds(-1)); }, makeDate(2009, 3, 14, 9, 59, 59), 6},
        {"millis", makeDate(2009, 3, 14, 10, 0, 0, 999),
         [](sXPDateTime& d) { d.addMillis(sXPTimeSpanMillis(1)); }, makeDate(2009, 3, 14, 10, 0, 1), 6},
        {"a blank date starts at 1601", sXPDateTime(), [](sXPDateTime& d) { d.addDays(sXPTimeSpanDays(3)); },
         makeDate(1601, 1, 4), 4},
        {"a date not in the calendar starts at 1601", makeDate(2009, 4, 31),
         [](sXPDateTime& d) { d.addDays(sXPTimeSpanDays(1)); }, makeDate(1601, 1, 2), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sXPDateTime d = c.start;
        d.isGmt = false;  // a local date comes back GMT-flagged
        c.add(d);
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(d.dayOfWeek, c.dayOfWeek);
        EXPECT_TRUE(d.isGmt);
    }
    sXPDateTime before1601 = makeDate(1601, 1, 1);
    before1601.addDays(sXPTimeSpanDays(-1));
    // One day before the start of the scale would be negative ticks, which give a blank date.
    EXPECT_TRUE(before1601.isBlank());
    sXPDateTime farAway = makeDate(2009, 1, 1);
    farAway.addDays(sXPTimeSpanDays(INT64_MAX));
    // A day is 864000000000 ticks, so this count is far outside 64 bits. The exact outcome is left
    // open; what counts is that the date is either in range or blank, with nothing half-filled in
    // between.
    EXPECT_TRUE(farAway.validate() == rvOK || farAway.isBlank());
}

TEST(DateTime, ComparesFieldsFromYearToMillisecond)
{
    sXPDateTime a = makeDate(2009, 3, 14, 10);
    sXPDateTime b = a;
    // Two dates with equal fields compare equal even if one is local and the other GMT, so both
    // must be brought to the same side before a comparison says anything about time.
    b.dayOfWeek = 5;
    b.isGmt = false;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a <= b && a >= b);

    // Each row raises one field, from the millisecond up to the year. Several have smaller fields
    // below it, such as 1 April against 14 March at 10:00, so the comparison must stop at the
    // first field that differs.
    const sXPDateTime later[] = {makeDate(2009, 3, 14, 10, 0, 0, 1), makeDate(2009, 3, 14, 10, 0, 1),
                                 makeDate(2009, 3, 14, 10, 1), makeDate(2009, 3, 14, 11), makeDate(2009, 3, 15),
                                 makeDate(2009, 4, 1), makeDate(2010, 1, 1)};
    for (const sXPDateTime& l : later) {
        SCOPED_TRACE(::testing::PrintToString(l));
        EXPECT_TRUE(l > a);
        EXPECT_TRUE(a < l);
        EXPECT_TRUE(a != l);
        EXPECT_FALSE(l <= a);
    }
    // Signed fields: an earlier year with a larger month is still earlier.
    EXPECT_LT(makeDate(2008, 12, 31), makeDate(2009, 1, 1));
    EXPECT_LT(makeDate(-1, 12, 31), makeDate(0, 1, 1));
}

TEST(DateTime, LocalConversionInAZoneWithDaylightTime)
{
    sTimeZoneScope zone(zoneNewYork);
    struct Case {
        const char* what;
        sXPDateTime gmt;
        sXPDateTime local;
    };
    // The offset follows the date being converted, not the present season: 5 hours in January, 4
    // in July. By 15 March 2009 daylight time had begun, so 03:30 goes back 4 hours to 23:30 on
    // the 14th.
    const Case cases[] = {
        {"winter", makeDate(2009, 1, 15, 12, 30, 5, 7), makeDate(2009, 1, 15, 7, 30, 5, 7)},
        {"summer", makeDate(2009, 7, 15, 12, 30, 5, 7), makeDate(2009, 7, 15, 8, 30, 5, 7)},
        {"the day before", makeDate(2009, 3, 15, 3, 30), makeDate(2009, 3, 14, 23, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sXPDateTime d = c.gmt;
        // isGmt records which side the fields are on and guards the conversion. Without it a
        // second toLocal would take off another 5 hours in the winter row.
        EXPECT_EQ(d.toLocal(), rvOK);
        EXPECT_EQ(d, c.local);
        EXPECT_FALSE(d.isGmt);
        EXPECT_EQ(d.toLocal(), rvPrograming);  // twice: nothing changes
        EXPECT_EQ(d, c.local);
        EXPECT_EQ(d.toGmt(), rvOK);
        EXPECT_EQ(d, c.gmt);
        EXPECT_TRUE(d.isGmt);
        EXPECT_EQ(d.toGmt(), rvPrograming);
    }

    sXPDateTime missing = makeDate(2009, 4, 31, 12);
    EXPECT_EQ(missing.toLocal(), rvEmpty);
    EXPECT_TRUE(missing.isBlank());
    // The flag changes even though the conversion failed and the date was blanked, so it cannot be
    // read as a sign of success.
    EXPECT_FALSE(missing.isGmt);

    sXPDateTime blankLocal;
    blankLocal.isGmt = false;
    EXPECT_EQ(blankLocal.toGmt(), rvEmpty);

    // West of Greenwich the first hours of 1601 have no local time on the file-time scale.
    sXPDateTime first = makeDate(1601, 1, 1, 1);
    // 01:00 less about five hours falls on the last evening of 1600, before the scale starts.
    EXPECT_EQ(first.toLocal(), rvEmpty);
    EXPECT_TRUE(first.isBlank());
}

TEST(DateTime, LocalConversionInUtcChangesNothingButTheFlag)
{
    sTimeZoneScope zone(zoneUtc);
    sXPDateTime d = makeDate(2009, 7, 15, 12, 30);
    EXPECT_EQ(d.toLocal(), rvOK);
    EXPECT_EQ(d, makeDate(2009, 7, 15, 12, 30));
    // The flag must change even where the clock does not, or toGmt would refuse the date
    // afterwards.
    EXPECT_FALSE(d.isGmt);
}

TEST(DateTime, LocalOffsetIsTheBiasInForceNow)
{
    // The two zones lie on opposite sides of UTC, so a wrong sign shows up. New York gives 300 or
    // 240 minutes, Adelaide -570 or -630 with its half hour, depending on the season in which the
    // test runs.
    for (std::string_view name : {zoneNewYork, zoneAdelaide}) {
        SCOPED_TRACE(name);
        sTimeZoneScope zone(name);
        // UTC minus local time, as converting the present moment shows it.
        sXPDateTime now;
        now.setNow();
        sXPDateTime local = now;
        ASSERT_EQ(local.toLocal(), rvOK);
        // With both dates flagged GMT they turn into ticks under the same rule, and their
        // difference is the shift of the clock alone. It counts milliseconds, hence 60000 to a
        // minute: 300 minutes are 18000000.
        local.isGmt = true;
        EXPECT_EQ(sXPFileTime(now).difference(sXPFileTime(local)).count,
                  sXPDateTime::localOffsetMinutes() * 60000LL);
    }
    // A zone without daylight-saving rules reports no offset, whatever its distance from UTC.
    sTimeZoneScope india(zoneIndia);
    // India is five and a half hours ahead, so -330 would be the plain bias. Code that needs the
    // shift of such a zone has to use toLocal.
    EXPECT_EQ(sXPDateTime::localOffsetMinutes(), 0);
}
