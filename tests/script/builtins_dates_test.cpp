/*
 * Runs small scripts that call the date builtins and compares the text they print, covering
 * creation, fields, formats, arithmetic, differences, parsing and time zones. Results are mostly
 * read through datetostdstr, which shows a date's own fields, because echoing a date also applies
 * the interpreter's format and its local-time flag. The zone is UTC unless a test opens a further
 * zone scope, so local time and GMT agree in the tests that are not about zones. Tests that change
 * the format or the flag do so inside the script they run.
 */
#include "tests/platform/time_zone_fixture.h"
#include "tests/script/builtin_echo_fixture.h"

// Every test runs in a zone it sets itself, before it starts any thread.
class DateBuiltins : public BuiltinEchoTest {
protected:
    // As a member it is in place before the test body starts; a test that needs another zone opens
    // a nested scope in its body.
    sTimeZoneScope zone{zoneUtc};
};

namespace {

// 29 February 2004 13:05:09 GMT, a Sunday.
constexpr const char* kLeapDay = "datefromnum(2004, 2, 29, 13, 5, 9)";

// Wraps an expression so that it prints as a fixed 20-character stamp: year, month and day without
// separators, then hour:minute:second:millisecond. A blank date prints as zeros throughout, which
// is how many cases below recognise a refused date.
std::string stampOf(const std::string& expression)
{
    return "datetostdstr(" + expression + ")";
}

}  // namespace

TEST_F(DateBuiltins, DatesFromNumbersAndStampsAreNormalised)
{
    // Numbers that name no real moment give the blank date instead of rolling over: 29 February
    // 2005, month 13 and hour 24 are all blank, and so is any year before 1601. A stamp must have
    // all 20 characters, with digits in their places, and name a day that exists. Days of the week
    // run up to 7 for Sunday.
    expectEchoes({
        {stampOf(kLeapDay), "2004022913:05:09:000"},
        {stampOf("datefromnum(2004, 2, 29)"), "2004022900:00:00:000"},
        {"datedayofweek(datefromnum(2004, 2, 29))", "7"},
        {stampOf("datefromstdstr(\"2004022913:05:09:000\")"), "2004022913:05:09:000"},
        {"dateisblank(datefromnum(2005, 2, 29))", "1"},
        {"dateisblank(datefromnum(2004, 13, 1))", "1"},
        {"dateisblank(datefromnum(1600, 12, 31))", "1"},
        {"dateisblank(datefromnum(2147483647, 1, 1))", "1"},
        {"dateisblank(datefromnum(2004, 2, 29, 24, 0, 0))", "1"},
        {"dateisblank(datefromnum(1601, 1, 1, 0, 0, 1))", "0"},
        {"dateisblank(datefromstdstr(\"2004022913:05:09:00\"))", "1"},  // 19 characters
        {"dateisblank(datefromstdstr(\" 004022913:05:09:000\"))", "1"},
        {"dateisblank(datefromstdstr(\"2004023013:05:09:000\"))", "1"},
        {stampOf("dateblank()"), "0000000000:00:00:000"},
        {"datetostr(dateblank())", ""},
        {stampOf("\"Sun, 06 Nov 1994 08:49:37 GMT\""), "1994110608:49:37:000"},  // the date form of a text
        {stampOf("5"), "0000000000:00:00:000"},
    });
}

TEST_F(DateBuiltins, FieldsAreReadOnlyFromDateValues)
{
    // A text gives 0 for its fields and counts as blank even when it spells a valid date, though
    // datetostdstr would read it. datenow has its time fields at zero while timenow keeps them.
    // Their difference is 0 days even if midnight passes between the two calls, because a part of
    // a day is cut off.
    expectEchoes({
        {"dateyear(" + std::string(kLeapDay) + ")", "2004"},
        {"datemonth(" + std::string(kLeapDay) + ")", "2"},
        {"dateday(" + std::string(kLeapDay) + ")", "29"},
        {"datehour(" + std::string(kLeapDay) + ")", "13"},
        {"dateminute(" + std::string(kLeapDay) + ")", "5"},
        {"datesec(" + std::string(kLeapDay) + ")", "9"},
        {"datemilisec(dateaddmilisecs(" + std::string(kLeapDay) + ", 250))", "250"},
        {"datedayofweek(" + std::string(kLeapDay) + ")", "7"},
        {"dateyear(\"2004\")", "0"},
        {"dateyear(\"Sun, 06 Nov 1994 08:49:37 GMT\")", "0"},
        {"dateday(dateblank())", "0"},
        {"dateisblank(5)", "1"},
        {"dateisblank(dateblank())", "1"},
        {"dateisblank(" + std::string(kLeapDay) + ")", "0"},
        {"dateisblank(\"Sun, 06 Nov 1994 08:49:37 GMT\")", "1"},
        {"dateisblank(timenow())", "0"},
        {"datehour(datenow()) . dateminute(datenow()) . datesec(datenow()) . datemilisec(datenow())", "0000"},
        {"datediffdays(timenow(), datenow())", "0"},
    });
}

TEST_F(DateBuiltins, FormatsAndTheLocalTimeFlagStayWithTheInterpreter)
{
    EXPECT_EQ(echo("dateformat(), \"|\", " + std::string(kLeapDay)), "2|2/29/2004 1:05:09 PM");
    // Formats run from 0 to 6. Any other number returns -3 and leaves the current format, 2 at the
    // start, in force.
    EXPECT_EQ(echo("datesetformat(7), \"|\", datesetformat(-1), \"|\", dateformat()"), "-3|-3|2");
    const char* texts[] = {"2/29/2004",  "2/29/2004 1:05:09 PM", "2/29/2004 1:05:09 PM", "2/29/2004 1:05 PM",
                           "1:05:09 PM", "1:05:09 PM",           "1:05 PM"};
    for (int format = 0; format <= 6; ++format) {
        const std::string n = std::to_string(format);
        // The setting takes effect within the same echo call: the date after datesetformat is
        // already written in the new format, and datetostr gives the same text.
        EXPECT_EQ(run("echo(datesetformat(" + n + "), \"|\", " + kLeapDay + ", \"|\", datetostr(" + kLeapDay + "));"),
                  "1|" + std::string(texts[format]) + "|" + texts[format])
            << format;
    }
    // Two results stand side by side here: 1 from datesetformat, then 9, the length of 2/29/2004.
    EXPECT_EQ(echo("datesetformat(0), strlen(" + std::string(kLeapDay) + ")"), "19") << "the text form of an argument";
    // setlocaltimeformat returns the flag's previous value: the flag is 1 at first, the first call
    // returns that 1, the second returns 0, and 0 remains. In the next check 5 is stored as 1.
    EXPECT_EQ(echo("localtimeformat(), setlocaltimeformat(0), setlocaltimeformat(0), localtimeformat()"), "1100");
    EXPECT_EQ(echo("setlocaltimeformat(0), setlocaltimeformat(5), localtimeformat()"), "101");

    // A second run of the same interpreter keeps what the first one set.
    EXPECT_EQ(run("echo(dateformat(), localtimeformat()); datesetformat(4); setlocaltimeformat(0);"), "21");
    // The engine runs the same script again without a reset. Its echo comes before its two
    // setters, so this time it prints the 4 and the 0 that the first run left behind.
    ASSERT_EQ(engine->run(), rvOK);
    EXPECT_EQ(engine->output(1), "40");
}

TEST_F(DateBuiltins, AddingKeepsFieldsOrGivesTheBlankDateOutsideTheCalendar)
{
    // Years and months change only those fields and keep the day, even one that does not exist,
    // such as 31 February. Days and smaller units move along the calendar, so adding a day to that
    // 31 February gives the blank date. Results must lie from 1601 to 30827: 2004 - 403 is 1601
    // and stands, one year less is blank. 2147483647 milliseconds are 24 days, 20:31:23.647, which
    // leads from 1 March to 25 March.
    expectEchoes({
        {stampOf("dateaddyears(datefromnum(2004, 2, 29), 1)"), "2005022900:00:00:000"},  // the day stays
        {stampOf("dateaddyears(datefromnum(2004, 2, 29), -403)"), "1601022900:00:00:000"},
        {stampOf("dateaddyears(datefromnum(2004, 2, 29), -404)"), "0000000000:00:00:000"},
        {stampOf("dateaddyears(datefromnum(2004, 2, 29), 2147483647)"), "0000000000:00:00:000"},
        {stampOf("dateaddyears(datefromnum(2004, 2, 29), -2147483648)"), "0000000000:00:00:000"},
        {stampOf("dateaddmonths(datefromnum(2004, 1, 31), 1)"), "2004023100:00:00:000"},
        {stampOf("dateaddmonths(datefromnum(2004, 1, 15), -1)"), "2003121500:00:00:000"},
        {stampOf("dateaddmonths(datefromnum(2004, 11, 15), 3)"), "2005021500:00:00:000"},
        {stampOf("dateaddmonths(datefromnum(2004, 1, 15), 2147483647)"), "0000000000:00:00:000"},
        {stampOf("dateaddmonths(datefromnum(2004, 1, 15), -2147483648)"), "0000000000:00:00:000"},
        {stampOf("dateadddays(datefromnum(2004, 2, 28), 1)"), "2004022900:00:00:000"},
        {stampOf("dateadddays(datefromnum(2004, 2, 28), -60)"), "2003123000:00:00:000"},
        {"datedayofweek(dateadddays(datefromnum(2004, 2, 28), 1))", "7"},
        {stampOf("dateadddays(datefromnum(2004, 2, 28), 2147483647)"), "0000000000:00:00:000"},
        {stampOf("dateadddays(datefromnum(2004, 2, 28), -2147483648)"), "0000000000:00:00:000"},
        {stampOf("dateaddhours(datefromnum(2004, 2, 28), 2147483647)"), "0000000000:00:00:000"},
        {stampOf("dateaddhours(datefromnum(2004, 2, 28, 23, 0, 0), 1)"), "2004022900:00:00:000"},
        {stampOf("dateaddminutes(datefromnum(2004, 3, 1), -1)"), "2004022923:59:00:000"},
        {stampOf("dateaddsecs(datefromnum(2004, 3, 1), 86401)"), "2004030200:00:01:000"},
        {stampOf("dateaddmilisecs(datefromnum(2004, 3, 1), -1)"), "2004022923:59:59:999"},
        {stampOf("dateaddmilisecs(datefromnum(2004, 3, 1), 2147483647)"), "2004032520:31:23:647"},
        {stampOf("dateaddminutes(datefromnum(30827, 12, 31, 23, 59, 0), 1)"), "0000000000:00:00:000"},
        {stampOf("dateaddsecs(datefromnum(1601, 1, 1, 0, 0, 2), -1)"), "1601010100:00:01:000"},
        {stampOf("dateaddsecs(datefromnum(1601, 1, 1, 0, 0, 2), -3)"), "0000000000:00:00:000"},
        {stampOf("dateadddays(dateblank(), 1)"), "0000000000:00:00:000"},
        {stampOf("dateaddmonths(dateblank(), 1)"), "0000000000:00:00:000"},
        {stampOf("dateadddays(\"Sun, 06 Nov 1994 08:49:37 GMT\", 1)"), "0000000000:00:00:000"},  // no date value
        {stampOf("dateadddays(dateaddmonths(datefromnum(2004, 1, 31), 1), 1)"), "0000000000:00:00:000"},
        {stampOf("dateadddays(datefromnum(2004, 2, 28), \"2\")"), "2004030100:00:00:000"},
    });
    // 31 February has no date part to print.
    EXPECT_EQ(run("setlocaltimeformat(0); echo(dateaddmonths(datefromnum(2004, 1, 31), 1));"), " 12:00:00 AM");
}

TEST_F(DateBuiltins, DifferencesTruncateTowardZeroAndKeepTheLow32Bits)
{
    // The result is the first date minus the second. From 1 March 23:00 to 2 March is one hour,
    // hence 0 days, and -1500 milliseconds give -1 second, not -2. For the low 32 bits,
    // 12717388800 - 3 * 4294967296 = -167513088; in minutes and hours the same span fits. Unlike
    // the field builtins, datediffdays reads a date written as text.
    expectEchoes({
        {"datediffdays(datefromnum(2004, 3, 3), datefromnum(2004, 3, 1))", "2"},
        {"datediffdays(datefromnum(2004, 3, 1), datefromnum(2004, 3, 3))", "-2"},
        {"datediffdays(datefromnum(2004, 3, 1, 23, 0, 0), datefromnum(2004, 3, 2))", "0"},
        {"datediffhours(datefromnum(2004, 3, 2), datefromnum(2004, 3, 1))", "24"},
        {"datediffminutes(datefromnum(2004, 3, 1, 0, 2, 0), datefromnum(2004, 3, 1))", "2"},
        {"datediffsecs(dateaddmilisecs(datefromnum(2004, 3, 1), 1500), datefromnum(2004, 3, 1))", "1"},
        {"datediffsecs(dateaddmilisecs(datefromnum(2004, 3, 1), -1500), datefromnum(2004, 3, 1))", "-1"},
        // A blank date counts as 1601-01-01; 12717388800 seconds keep their low 32 bits.
        {"datediffsecs(datefromnum(2004, 1, 1), dateblank())", "-167513088"},
        {"datediffminutes(datefromnum(2004, 1, 1), dateblank())", "211956480"},
        {"datediffhours(datefromnum(2004, 1, 1), 7)", "3532608"},
        {"datediffdays(\"Sun, 06 Nov 1994 08:49:37 GMT\", datefromnum(1994, 11, 5))", "1"},
    });
}

TEST_F(DateBuiltins, SecondsSplitIntoDaysHoursMinutesAndSeconds)
{
    // The sign is dropped, and the smallest integer is handled without overflow: it gives one
    // second more than the largest. 90061 is 86400 + 3600 + 60 + 1, one of each unit.
    expectEchoes({
        {"show(secstodhms(93))", "[0][0][1][33]"},
        {"show(secstodhms(-59))", "[0][0][0][59]"},
        {"show(secstodhms(86400))", "[1][0][0][0]"},
        {"show(secstodhms(\"90061\"))", "[1][1][1][1]"},
        {"show(secstodhms(2147483647))", "[24855][3][14][7]"},
        {"show(secstodhms(-2147483648))", "[24855][3][14][8]"},
    });
}

TEST_F(DateBuiltins, TextsOfEveryHourReadBack)
{
    EXPECT_EQ(echo("datefromnum(2024, 7, 4, 0, 30, 0), \"|\", datefromnum(2024, 7, 4, 12, 30, 0)"),
              "7/4/2024 12:30:00 AM|7/4/2024 12:30:00 PM");
    // Twelve o'clock is the special case: 12:30 AM is hour 0 and 12:30 PM is hour 12. A missing
    // time means midnight, and a text that is no date, or names a day that does not exist, gives
    // the blank date.
    expectEchoes({
        {stampOf("datefromstr(\"7/4/2024 12:30:00 AM\")"), "2024070400:30:00:000"},
        {stampOf("datefromstr(\"7/4/2024 12:30:00 PM\")"), "2024070412:30:00:000"},
        {stampOf("datefromstr(\"7/4/2024 1:05:09 pm\")"), "2024070413:05:09:000"},
        {stampOf("datefromstr(\"2/29/2004\")"), "2004022900:00:00:000"},
        {stampOf("datefromstr(\"2/29/04\")"), "2004022900:00:00:000"},
        {stampOf("datefromstr(\"2/30/2004\")"), "0000000000:00:00:000"},
        {stampOf("datefromstr(\"hello\")"), "0000000000:00:00:000"},
        {stampOf("datefromstr(\"\")"), "0000000000:00:00:000"},
    });
    // Every hour of a summer and a winter day, in zones with and without
    // daylight time, read as local time and as GMT.
    const std::string roundTrip =
        "$bad = \"\"; for ($m = 1 to 7) for ($h = 0 to 23) { $d = datefromnum(2024, $m, 4, $h, 30, 0);"
        " $t = datetostr($d); if (datediffsecs(datefromstr($t), $d) != 0) $bad = $bad . $t . \";\"; }"
        " echo($bad . \"done\");";
    // The script collects every text that does not read back to its date, so a bare "done" means
    // that all 168 dates, 7 months by 24 hours, survived. A day on which clocks go back would not
    // suit this check, since one local text then stands for two moments.
    for (std::string_view zoneName : {zoneUtc, zoneNewYork, zoneAdelaide, zoneIndia}) {
        sTimeZoneScope inZone(zoneName);
        EXPECT_EQ(run("setlocaltimeformat(1); " + roundTrip), "done") << zoneName << ", local";
        EXPECT_EQ(run("setlocaltimeformat(0); " + roundTrip), "done") << zoneName << ", GMT";
    }
}

TEST_F(DateBuiltins, LocalConversionsFollowTheRuleOnTheDateItself)
{
    struct Case {
        std::string_view zone;
        int julyMinutes;
        int januaryMinutes;
    };
    // Offsets are local time minus GMT in minutes. Adelaide has its larger one in January, 630
    // against 570, because its summer falls then; a conversion that used one offset for the whole
    // year would fail there and in New York.
    const Case cases[] = {
        {zoneUtc, 0, 0},
        {zoneNewYork, -240, -300},
        {zoneAdelaide, 570, 630},
        {zoneIndia, 330, 330},
    };
    for (const Case& c : cases) {
        sTimeZoneScope inZone(c.zone);
        EXPECT_EQ(echo("datediffminutes(gmttolocal(datefromnum(2024, 7, 4, 12, 0, 0)), datefromnum(2024, 7, 4, 12, 0, 0))"),
                  std::to_string(c.julyMinutes))
            << c.zone;
        EXPECT_EQ(echo("datediffminutes(gmttolocal(datefromnum(2024, 1, 4, 12, 0, 0)), datefromnum(2024, 1, 4, 12, 0, 0))"),
                  std::to_string(c.januaryMinutes))
            << c.zone;
    }

    sTimeZoneScope newYork(zoneNewYork);
    const std::string gmt = "datefromnum(2024, 7, 4, 12, 0, 0)";
    const std::string local = "gmttolocal(" + gmt + ")";
    // A date knows whether it is local or GMT. Both forms therefore print as 8:00 with the flag
    // set, and converting a date to the form it already has changes nothing. Six months added to
    // the local date keep 8:00 on the clock, but in January New York is five hours behind, so it
    // converts to 13:00 GMT instead of 12:00.
    expectEchoes({
        {"datediffhours(" + local + ", " + gmt + ")", "-4"},
        {gmt, "7/4/2024 8:00:00 AM"},
        {local, "7/4/2024 8:00:00 AM"},
        {stampOf(local), "2024070408:00:00:000"},
        {stampOf("localtogmt(" + local + ")"), "2024070412:00:00:000"},
        {stampOf("localtogmt(" + gmt + ")"), "2024070412:00:00:000"},
        {stampOf("gmttolocal(" + local + ")"), "2024070408:00:00:000"},
        {"dateisblank(gmttolocal(dateblank()))", "1"},
        {stampOf("gmttolocal(\"Thu, 04 Jul 2024 12:00:00 GMT\")"), "2024070408:00:00:000"},
        // A local date moved stays local: it prints an hour later and converts back to 13:00 GMT.
        {"dateaddhours(" + local + ", 1)", "7/4/2024 9:00:00 AM"},
        {stampOf("localtogmt(dateaddhours(" + local + ", 1))"), "2024070413:00:00:000"},
        {stampOf("localtogmt(dateaddmonths(" + local + ", 6))"), "2025010413:00:00:000"},
        {stampOf("datefromstr(\"7/4/2024 8:00:00 AM\")"), "2024070412:00:00:000"},
    });
    // With the flag clear, dates print and read as GMT.
    EXPECT_EQ(run("setlocaltimeformat(0); echo(" + local + ", \"|\", datetostdstr(datefromstr(\"7/4/2024 8:00:00 AM\")));"),
              "7/4/2024 12:00:00 PM|2024070408:00:00:000");
}

TEST_F(DateBuiltins, CountErrorsNameTheSharedLabels)
{
    // Related builtins share a label: timenow reports as datenow, dateyear and datedayofweek as
    // datesegment, and the adding and difference builtins as dateadd and datediff. datefromnum
    // takes three or six numbers, but its message names 3 for each wrong count, also for four,
    // five and seven.
    expectCountErrors({
        {"dateblank(1)", "dateblank", 0, 1},
        {"timenow(1)", "datenow", 0, 1},
        {"datenow(1, 2)", "datenow", 0, 2},
        {"datefromnum(2004, 2)", "datefromnum", 3, 2},
        {"datefromnum(2004, 2, 29, 1)", "datefromnum", 3, 4},
        {"datefromnum(2004, 2, 29, 1, 2)", "datefromnum", 3, 5},
        {"datefromnum(2004, 2, 29, 1, 2, 3, 4)", "datefromnum", 3, 7},
        {"datefromstr()", "datefromstr", 1, 0},
        {"datetostr(1, 2)", "datetostr", 1, 2},
        {"datefromstdstr()", "datefromstdstr", 1, 0},
        {"datetostdstr()", "datetostdstr", 1, 0},
        {"datesetformat()", "datesetformat", 1, 0},
        {"dateformat(1)", "dateformat", 0, 1},
        {"setlocaltimeformat()", "setlocaltimeformat", 1, 0},
        {"localtimeformat(1)", "localtimeformat", 0, 1},
        {"secstodhms()", "secstodhms", 1, 0},
        {"dateyear()", "datesegment", 1, 0},
        {"datedayofweek(1, 2)", "datesegment", 1, 2},
        {"dateaddyears(1)", "dateadd", 2, 1},
        {"dateaddmilisecs(1, 2, 3)", "dateadd", 2, 3},
        {"datediffsecs(1)", "datediff", 2, 1},
        {"datediffhours(1, 2, 3)", "datediff", 2, 3},
        {"gmttolocal()", "gmttolocal", 1, 0},
        {"localtogmt(1, 2)", "localtogmt", 1, 2},
        {"dateisblank()", "dateisblank", 1, 0},
    });
}
