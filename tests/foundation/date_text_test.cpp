/*
 * Checks the text forms of sXPDateTime in both directions: HTTP dates, fixed stamps, the standard
 * form with its zone suffix, and locale text. Most tests run a table of cases through one writer
 * or parser, starting from a filled string or date so that leftovers show up. Tests whose result
 * depends on local time first set a zone through sTimeZoneScope. Two round-trip tests at the level
 * of whole dates tie writers and parsers together. The day of the week is compared on its own,
 * because == on dates does not look at it.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/foundation/date_fixture.h"
#include "tests/platform/time_zone_fixture.h"

namespace {

// Works on a copy, so the date passed in stays as it was. Days run from 1 for Monday to 7 for
// Sunday.
sXPDateTime withDayOfWeek(sXPDateTime d, int dayOfWeek)
{
    d.dayOfWeek = dayOfWeek;
    return d;
}

const sXPDateTime piDay = withDayOfWeek(makeDate(2009, 3, 14, 15, 9, 26, 535), 6);  // a Saturday

}  // namespace

TEST(DateText, FixedFormsOfADate)
{
    struct Case {
        const char* what;
        // A pointer to member lets one loop drive all four writers; they must share this signature
        // to fit in the table.
        void (sXPDateTime::*write)(std::string&) const;
        // What a default-constructed date gives. Each writer has its own answer: a word, nothing,
        // or a stamp of zeros.
        const char* blank;
        const char* text;
    };
    const Case cases[] = {
        {"http", &sXPDateTime::toHttpText, "BLANK", "Sat, 14 Mar 2009 15:09:26 GMT"},
        {"time", &sXPDateTime::toTimeText, "", "15:09:26"},
        {"date", &sXPDateTime::toDateText, "", "2009-03-14"},
        {"stamp", &sXPDateTime::toStamp, "0000000000:00:00:000", "2009031415:09:26:535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old text must be gone afterwards, since the writers replace the string and do not
        // append to it.
        std::string text = "old";
        (sXPDateTime().*c.write)(text);
        EXPECT_EQ(text, c.blank);
        (piDay.*c.write)(text);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    withDayOfWeek(makeDate(1994, 11, 6, 8, 49, 37), 7).toHttpText(text);
    EXPECT_EQ(text, "Sun, 06 Nov 1994 08:49:37 GMT");
    // Fields out of their tables print without a name rather than reading past them.
    sXPDateTime odd = makeDate(2009, 13, 1);
    // Day 0 and month 13 both lack a name, while the separators stay: hence the leading comma and
    // the two blanks in a row.
    odd.dayOfWeek = 0;
    odd.toHttpText(text);
    EXPECT_EQ(text, ", 01  2009 00:00:00 GMT");
}

TEST(DateText, NumbersOutsideTheirRangesPrintAsPrintfPrintsThem)
{
    const sTimeZoneScope utc("UTC0");  // no zone suffix
    struct Case {
        int year, month, day, hour, minute, second, millisecond, dayOfWeek;
    };
    // The rows go past the padded width and below zero. A minus sign counts towards the width, so
    // year -7 prints as "-007" and millisecond -3 as "-03".
    const Case cases[] = {
        {2009, 3, 14, 15, 9, 26, 535, 6},
        {12345, 13, 123, -5, 60, 99, 1000, 8},
        {-7, -12, -1, 0, -59, -100, -3, -1},
        {5, 1, 1, 0, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        // Starts from a valid date and then overwrites every printed field, so the expected text
        // depends on the row alone.
        sXPDateTime date = makeDate(2000, 1, 1);
        date.year = c.year;
        date.month = c.month;
        date.day = c.day;
        date.hour = c.hour;
        date.minute = c.minute;
        date.second = c.second;
        date.millisecond = c.millisecond;
        date.dayOfWeek = c.dayOfWeek;
        char expected[160];
        std::string text;
        date.toStandardText(text);
        std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:%02d.%03d %d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.millisecond, c.dayOfWeek);
        EXPECT_EQ(text, expected);
        date.toStamp(text);
        std::snprintf(expected, sizeof expected, "%04d%02d%02d%02d:%02d:%02d:%03d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(text, expected);
        date.toDateText(text);
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", c.year, c.month, c.day);
        EXPECT_EQ(text, expected);
        date.toTimeText(text);
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", c.hour, c.minute, c.second);
        EXPECT_EQ(text, expected);
    }
}

TEST(DateText, StandardTextCarriesTheZoneSuffix)
{
    std::string text;
    sXPDateTime().toStandardText(text);
    EXPECT_EQ(text, "BLANK");

    struct Case {
        std::string_view zone;
        const char* localClock;  // the same instant as local time on that date
    };
    const Case cases[] = {
        {zoneUtc, "15:09:26.535"},
        {zoneIndia, "20:39:26.535"},  // no daylight rules: no suffix
        {zoneNewYork, "11:09:26.535"},
        {zoneAdelaide, "01:39:26.535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        sTimeZoneScope zone(c.zone);
        // The offset is what must be added to local time to reach GMT, so zones west of Greenwich
        // are positive and the printed sign is the reverse: 300 gives " -0500" and -570 gives "
        // +0930".
        const int bias = sXPDateTime::localOffsetMinutes();
        // The sign is printed separately, so hours and minutes are split from the absolute value;
        // a negative remainder would add a second minus.
        const int magnitude = std::abs(bias);
        char suffix[16] = "";
        char gmtSuffix[16] = "";
        if (bias != 0) {
            std::snprintf(suffix, sizeof suffix, " %c%02d%02d", bias > 0 ? '-' : '+', magnitude / 60, magnitude % 60);
            // A GMT date keeps the sign of the zone but shows zero hours and minutes.
            std::snprintf(gmtSuffix, sizeof gmtSuffix, " %c0000", bias > 0 ? '-' : '+');
        }
        piDay.toStandardText(text);
        EXPECT_EQ(text, std::string("2009/03/14 15:09:26.535 6") + gmtSuffix);
        sXPDateTime local = piDay;
        ASSERT_EQ(local.toLocal(), rvOK);
        local.toStandardText(text);
        // The New York clock is four hours behind, not five, so the shift follows the daylight
        // rule of the date itself. The blank after the clock separates it from the day of the
        // week.
        EXPECT_NE(text.find(std::string(c.localClock) + " "), std::string::npos) << text;
        // Only the tail is compared, because date and weekday may move with the zone: in Adelaide
        // it is already the next day.
        EXPECT_EQ(text.substr(text.size() - std::string(suffix).size()), suffix);
    }
}

TEST(DateText, ParseHttpDates)
{
    const sXPDateTime nov6 = withDayOfWeek(makeDate(1994, 11, 6, 8, 49, 37), 7);
    struct Case {
        const char* text;
        // Range checks decide what happens to a saturated number. An oversized day or hour is
        // refused, but the year has no limit, so it is accepted as the largest or smallest int.
        ereturnvalue result;
        sXPDateTime date;  // for 1 only
    };
    // Two-digit years are widened only in the form with dashes: 49 becomes 2049 and 50 becomes
    // 1950, while "01 Jan 94" stays in the year 94. In that form the day name may be any prefix of
    // the full name; an empty one fits the first name and gives day 1. The weekday is taken from
    // the text and not worked out, so "Mon, 31 Feb 1994" is read as day 1.
    const Case cases[] = {
        // The three grammars, as curl -z, browsers (an echoed Last-Modified) and
        // Python's email.utils.formatdate(usegmt=True) send them.
        {"Sun, 06 Nov 1994 08:49:37 GMT", rvOK, nov6},
        {"Sunday, 06-Nov-94 08:49:37 GMT", rvOK, nov6},
        {"Sun Nov  6 08:49:37 1994", rvOK, nov6},
        {"Sun Nov 6 08:49:37 1994", rvOK, nov6},
        {"sun, 06 nov 1994 08:49:37 GMT", rvOK, nov6},
        {"Sun,  06  Nov 1994  08:49:37 GMT", rvOK, nov6},
        {"Sun, 6 Nov 1994 08:49:37 GMT", rvOK, nov6},
        {"Sun, 06 Nov 1994 8:49:37 GMT", rvOK, nov6},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", rvOK, nov6},
        {"Sun, 06-Nov-1994 08:49:37 GMT", rvOK, nov6},
        {"sun, 06-Nov-94 08:49:37 GMT", rvOK, nov6},
        {"Sun, 06-Nov-94 08:49:37 GMT", rvOK, nov6},  // a prefix of the full name
        {"Wed, 09 Jun 2021 10:18:14 GMT", rvOK, withDayOfWeek(makeDate(2021, 6, 9, 10, 18, 14), 3)},
        {"Thu, 01 Jan 1970 00:00:00 GMT", rvOK, withDayOfWeek(makeDate(1970, 1, 1), 4)},
        {"Tuesday, 01-Jan-49 00:00:00 GMT", rvOK, withDayOfWeek(makeDate(2049, 1, 1), 2)},
        {"Tuesday, 01-Jan-50 00:00:00 GMT", rvOK, withDayOfWeek(makeDate(1950, 1, 1), 2)},
        {"Tue, 01 Jan 94 00:00:00 GMT", rvOK, withDayOfWeek(makeDate(94, 1, 1), 2)},
        {"Tue Jan  1 00:00:00 94", rvOK, withDayOfWeek(makeDate(94, 1, 1), 2)},
        // Neither the day name nor the length of the month is checked.
        {"Mon, 31 Feb 1994 08:49:37 GMT", rvOK, withDayOfWeek(makeDate(1994, 2, 31, 8, 49, 37), 1)},
        {"", rvEmpty, {}},
        {"gibberish", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:49:37 gmt", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:49:37 UTC", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:49:37 -0000", rvUnknownFormat, {}},  // formatdate() without usegmt
        {"Sunday, 06 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun 06 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 06 November 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nox 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sxn, 06 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sat, 29 Oct 1994 19:43:31 GMT; length=34343", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:49 GMT", rvUnknownFormat, {}},
        {"Sunday, 06-Nov-94 08:49 GMT", rvUnknownFormat, {}},
        {"Sun Nov  6 08:49 1994", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:49:37:01 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 24:00:00 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 08:60:00 GMT", rvUnknownFormat, {}},
        {"Sun, 00 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 32 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sunday 06-Nov-94 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sunday, 06-Nov-94 08:49:37 UTC", rvUnknownFormat, {}},
        {"Sunday, 06-Nov 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sundays, 06-Nov-94 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun Nox  6 08:49:37 1994", rvUnknownFormat, {}},
        {"Sun\tNov\t6\t08:49:37\t1994", rvUnknownFormat, {}},
        // Numbers far too large for an int read as a saturated value, never overflow.
        {"Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 99999999999999999999:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nov 99999999999999999999 08:49:37 GMT", rvOK,
         withDayOfWeek(makeDate(2147483647, 11, 6, 8, 49, 37), 7)},
        {"Sun, 06 Nov -99999999999999999999 08:49:37 GMT", rvOK,
         withDayOfWeek(makeDate(-2147483647 - 1, 11, 6, 8, 49, 37), 7)},
        {"Sun, -6 Nov 1994 08:49:37 GMT", rvUnknownFormat, {}},
        {"Sun, 06 Nov 1994 ::: GMT", rvUnknownFormat, {}},
        {",,,, ,, ,, ,, ,, GMT", rvUnknownFormat, {}},
        {", 06-Nov-94 08:49:37 GMT", rvOK, withDayOfWeek(makeDate(1994, 11, 6, 8, 49, 37), 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a filled date marked as local, so a failed parse has to clear the old fields
        // and every parse has to set the GMT flag again.
        sXPDateTime d = piDay;
        d.isGmt = false;
        EXPECT_EQ(d.parse(c.text), c.result);
        if (c.result == rvOK) {
            EXPECT_EQ(d, c.date);
            EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek);
        } else {
            EXPECT_TRUE(d.isBlank());
            EXPECT_EQ(d.year, 0);
        }
        EXPECT_TRUE(d.isGmt);
    }
}

TEST(DateText, HttpTextReadsBack)
{
    // 1 January 1601 was a Monday, so the starting weekday is right and the additions have to keep
    // it right.
    sXPDateTime d = withDayOfWeek(makeDate(1601, 1, 1), 1);
    for (int step = 0; step < 400; ++step) {
        // 1013 days are 144 weeks and 5 days, so the weekday changes from step to step and all
        // seven names occur. The extra 3607 seconds move hour, minute and second as well. 400
        // steps reach past the year 2700.
        d.addDays(sXPTimeSpanDays(1013));
        d.addSeconds(sXPTimeSpanSeconds(3607));
        std::string text;
        d.toHttpText(text);
        sXPDateTime back;
        ASSERT_EQ(back.parse(text), rvOK) << text;
        // The expected date is rebuilt without milliseconds, which HTTP text cannot carry, and has
        // the placeholder weekday. The real weekday is checked in the next step.
        ASSERT_EQ(back, makeDate(d.year, d.month, d.day, d.hour, d.minute, d.second)) << text;
        ASSERT_EQ(back.dayOfWeek, d.dayOfWeek) << text;
    }
}

TEST(DateText, ParseStamp)
{
    struct Case {
        const char* text;
        ereturnvalue result;
        sXPDateTime date;
    };
    // A stamp has exactly 20 characters, with each field at a fixed place. A wrong length or a
    // field out of range gives rvUnknownFormat. A text that starts with a blank, or a day its
    // month does not have, gives rvOK with a blank date, so callers must look at the date as well
    // as the result.
    const Case cases[] = {
        {"2009031415:09:26:535", rvOK, piDay},
        {"2009031415x09y26z535", rvOK, piDay},  // the three marks are not looked at
        {"0000000000:00:00:000", rvUnknownFormat, {}},
        {"2009131415:09:26:535", rvUnknownFormat, {}},
        {"2009031424:09:26:535", rvUnknownFormat, {}},
        {"2009022915:09:26:535", rvOK, {}},  // no 29 February in 2009: blank, still 1
        {"                    ", rvOK, {}},
        {" 009031415:09:26:535", rvOK, {}},
        {"2009031415:09:26:53", rvUnknownFormat, {}},
        {"2009031415:09:26:5350", rvUnknownFormat, {}},
        {"", rvUnknownFormat, {}},
        {"abcdefghijklmnopqrst", rvUnknownFormat, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sXPDateTime d = piDay;
        EXPECT_EQ(d.parseStamp(c.text), c.result);
        EXPECT_EQ(d, c.date);
        // The stamp holds no weekday, so the 6 expected for piDay has to be worked out from the
        // date.
        EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek);
    }
}

TEST(DateText, LocaleTextModes)
{
    // In UTC the local and GMT clocks agree, so the last argument makes no difference to valid
    // dates and only the mode is tested.
    sTimeZoneScope zone(zoneUtc);
    struct Case {
        int mode;
        const char* afternoon;
        const char* midnight;
    };
    // Mode 0 is the date alone, 1 and 2 add the time, and 3 drops its seconds. From 4 on there is
    // only a time, without seconds in mode 6; unknown modes, even negative ones, act like 4.
    const Case cases[] = {
        {0, "3/14/2009", "1/5/2009"},
        {1, "3/14/2009 3:09:26 PM", "1/5/2009 12:00:07 AM"},
        {2, "3/14/2009 3:09:26 PM", "1/5/2009 12:00:07 AM"},
        {3, "3/14/2009 3:09 PM", "1/5/2009 12:00 AM"},
        {4, "3:09:26 PM", "12:00:07 AM"},
        {5, "3:09:26 PM", "12:00:07 AM"},
        {6, "3:09 PM", "12:00 AM"},
        {7, "3:09:26 PM", "12:00:07 AM"},
        {-1, "3:09:26 PM", "12:00:07 AM"},
    };
    // Hour 0 must print as 12 AM, and the single-digit month and day must have no leading zero.
    const sXPDateTime midnight = makeDate(2009, 1, 5, 0, 0, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string text = "old";
        piDay.toLocaleText(text, c.mode, false);
        EXPECT_EQ(text, c.afternoon);
        midnight.toLocaleText(text, c.mode, true);
        EXPECT_EQ(text, c.midnight);
        sXPDateTime().toLocaleText(text, c.mode, false);
        EXPECT_EQ(text, "");
    }
    std::string text;
    // Hour 12 is the other edge of the 12-hour clock: it stays 12 and becomes PM.
    makeDate(2009, 1, 5, 12, 30).toLocaleText(text, 4, false);
    EXPECT_EQ(text, "12:30:00 PM");
    // A piece the system cannot format is left out; the blank between stays.
    makeDate(2009, 2, 31, 12, 30).toLocaleText(text, 1, false);
    EXPECT_EQ(text, " 12:30:00 PM");
    // Fields that cannot be converted to the asked time give no text at all.
    makeDate(2009, 2, 31, 12, 30).toLocaleText(text, 1, true);
    EXPECT_EQ(text, "");
}

TEST(DateText, LocaleTextConvertsToTheAskedTime)
{
    sTimeZoneScope zone(zoneNewYork);
    std::string text;
    // 23:30 local on the 14th is already the 15th in UTC.
    const sXPDateTime gmt = makeDate(2009, 3, 15, 3, 30);
    gmt.toLocaleText(text, 0, true);
    EXPECT_EQ(text, "3/14/2009");
    gmt.toLocaleText(text, 1, false);
    EXPECT_EQ(text, "3/15/2009 3:30:00 AM");
    sXPDateTime local = gmt;
    // From here the fields hold local time and the flag says so. Asking for local text must not
    // shift them again, and asking for GMT must add the four hours back.
    local.toLocal();
    local.toLocaleText(text, 1, true);
    EXPECT_EQ(text, "3/14/2009 11:30:00 PM");
    local.toLocaleText(text, 1, false);
    EXPECT_EQ(text, "3/15/2009 3:30:00 AM");
    EXPECT_FALSE(local.isGmt);  // the date itself is not converted
}

TEST(DateText, ParseLocaleText)
{
    sTimeZoneScope zone(zoneNewYork);
    struct Case {
        const char* text;
        bool asLocal;
        ereturnvalue result;
        sXPDateTime date;
        // Kept apart from the date because makeDate fills in a placeholder, while the parser works
        // out the real weekday.
        int dayOfWeek;
    };
    // Two-digit years are widened here too: 09 gives 2009 and 75 gives 1975. The rest of the text
    // after the time must be exactly the designator, so "PM extra" is ignored and the hour stays
    // 1; too many time pieces drop the whole time and keep the date. 29 February 2009 passes as a
    // blank date, but fails when it must be converted from local time.
    const Case cases[] = {
        {"3/14/2009 3:09:26 PM", false, rvOK, makeDate(2009, 3, 14, 15, 9, 26), 6},
        {"3/14/2009 3:09:26 pm", false, rvOK, makeDate(2009, 3, 14, 15, 9, 26), 6},
        {"3/14/2009 3:09:26 AM", false, rvOK, makeDate(2009, 3, 14, 3, 9, 26), 6},
        {"03/14/2009 15:09:26", false, rvOK, makeDate(2009, 3, 14, 15, 9, 26), 6},
        {"3/14/2009 3:09 PM", false, rvOK, makeDate(2009, 3, 14, 15, 9), 6},
        {"3/14/2009 3", false, rvOK, makeDate(2009, 3, 14, 3), 6},
        {"3/14/2009", false, rvOK, makeDate(2009, 3, 14), 6},
        {"3/14/09", false, rvOK, makeDate(2009, 3, 14), 6},
        {"3/14/75", false, rvOK, makeDate(1975, 3, 14), 5},
        {"12/31/2009 12:15:00 PM", false, rvOK, makeDate(2009, 12, 31, 12, 15), 4},
        {"12/31/2009 12:15:00 AM", false, rvOK, makeDate(2009, 12, 31, 0, 15), 4},
        {"12/31/2009 11:15:00 AM", false, rvOK, makeDate(2009, 12, 31, 11, 15), 4},
        // Local time is converted to GMT on the date's own rule.
        {"3/14/2009 11:30:00 PM", true, rvOK, makeDate(2009, 3, 15, 3, 30), 7},
        {"1/14/2009 11:30:00 PM", true, rvOK, makeDate(2009, 1, 15, 4, 30), 4},
        {"", false, rvEmpty, {}, 0},
        {"10:09:26", false, rvUnknownFormat, {}, 0},
        {"3/14", false, rvUnknownFormat, {}, 0},
        {"3/14/2009/1", false, rvUnknownFormat, {}, 0},
        {"13/14/2009", false, rvUnknownFormat, {}, 0},
        {"3/14/2009 25:00:00", false, rvUnknownFormat, {}, 0},
        // A designator word that is not the designator, and more pieces than the format has.
        {"3/14/2009 1:2:3 PM extra", false, rvOK, makeDate(2009, 3, 14, 1, 2, 3), 6},
        {"3/14/2009 1:2:3:4:5", false, rvOK, makeDate(2009, 3, 14), 6},
        {"2/29/2009", false, rvOK, {}, 0},  // in range, not in the calendar: blank
        {"2/29/2009", true, rvUnknownFormat, {}, 0},
        {"99999999999999999999/14/2009", false, rvUnknownFormat, {}, 0},
        {"3/14/99999999999999999999 99999999999999999999:00", false, rvUnknownFormat, {}, 0},
        {"3/14/-99999999999999999999", true, rvUnknownFormat, {}, 0},
    };
    for (const Case& c : cases) {
        // The flag is part of the trace because "2/29/2009" occurs twice with different results.
        SCOPED_TRACE(std::string(c.text) + (c.asLocal ? " (local)" : ""));
        sXPDateTime d = piDay;
        EXPECT_EQ(d.parseLocaleText(c.text, c.asLocal), c.result);
        EXPECT_EQ(d, c.date);
        EXPECT_EQ(d.dayOfWeek, c.dayOfWeek);
        // True even for local input, since the parser converts it: 23:30 in January gains five
        // hours and becomes 4:30 of the next day.
        EXPECT_TRUE(d.isGmt);
    }
    // The script builtins' form takes a format number that changes nothing.
    sXPDateTime d;
    EXPECT_EQ(d.parseLocaleText("3/14/2009 3:09:26 PM", 4, false), rvOK);
    EXPECT_EQ(d, makeDate(2009, 3, 14, 15, 9, 26));
}

TEST(DateText, LocaleTextReadsBack)
{
    sTimeZoneScope zone(zoneNewYork);
    // The samples have no milliseconds, since mode 1 would lose them. Their times lie close to
    // midnight and noon, where the 12-hour clock and the date change; as local text, the first
    // second of July falls on 30 June.
    for (const sXPDateTime& d : {makeDate(2009, 3, 14, 15, 9, 26), makeDate(2009, 7, 1, 0, 0, 1),
                                 makeDate(1999, 12, 31, 23, 59, 59), makeDate(2009, 1, 1, 11, 59, 59)}) {
        for (bool asLocal : {false, true}) {
            std::string text;
            d.toLocaleText(text, 1, asLocal);
            sXPDateTime back;
            // Reading must use the same flag as writing, or the zone shift would not be undone.
            EXPECT_EQ(back.parseLocaleText(text, asLocal), rvOK) << text;
            EXPECT_EQ(back, d) << text;
        }
    }
}
