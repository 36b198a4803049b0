/*
 * Converts between dates and a running day count by splitting the count into 400-, 100-, 4- and
 * 1-year groups. Starting at 1601 puts the leap year last in each group, so both directions work
 * with plain division.
 */
#include "foundation/calendar.h"

namespace {

// Counts for a common year; from March on, users add the leap day themselves.
constexpr int daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::int64_t daysIn400Years = 146097;
constexpr std::int64_t daysIn100Years = 36524;  // a century whose last year is not leap
constexpr std::int64_t daysIn4Years = 1461;

}  // namespace

bool calendarIsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int calendarDaysInMonth(int year, int month)
{
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && calendarIsLeapYear(year) ? 29 : lengths[month - 1];
}

bool calendarDateExists(int year, int month, int day)
{
    // Needs no month check: a month outside 1 to 12 has 0 days, which no day from 1 up can
    // satisfy.
    return year >= calendarFirstYear && year <= calendarLastYear && day >= 1
        && day <= calendarDaysInMonth(year, month);
}

std::int64_t calendarDayNumber(int year, int month, int day)
{
    const std::int64_t years = year - calendarFirstYear;
    const bool leapDayPassed = month > 2 && calendarIsLeapYear(year);
    // 2000-03-01 gives 399 * 365 + 99 - 3 + 0 + 59 + 1 + 1 - 1 = 145791.
    return years * 365 + years / 4 - years / 100 + years / 400 + daysBeforeMonth[month - 1] + leapDayPassed
        + day - 1;
}

void calendarDateOfDay(std::int64_t dayNumber, int& year, int& month, int& day, int& dayOfWeek)
{
    dayOfWeek = static_cast<int>(dayNumber % 7) + 1;
    // Counted from 1601, every 400-, 100-, 4- and 1-year group ends with its
    // longest member (2000, 1604, ...), so each quotient is capped at the last group.
    std::int64_t rest = dayNumber;
    const std::int64_t cycles = rest / daysIn400Years;
    rest %= daysIn400Years;
    std::int64_t centuries = rest / daysIn100Years;
    // Day 146096, 2000-12-31, divides to 4 centuries although it belongs to the fourth, number 3;
    // the single years need the same cap.
    if (centuries > 3)
        centuries = 3;
    rest -= centuries * daysIn100Years;
    const std::int64_t quads = rest / daysIn4Years;
    rest %= daysIn4Years;
    std::int64_t singles = rest / 365;
    if (singles > 3)
        singles = 3;
    rest -= singles * 365;
    year = static_cast<int>(calendarFirstYear + cycles * 400 + centuries * 100 + quads * 4 + singles);

    month = 12;
    // Walks back from December to the last month that starts on or before the remaining day.
    while (month > 1 && rest < daysBeforeMonth[month - 1] + (month > 2 && calendarIsLeapYear(year)))
        --month;
    day = static_cast<int>(rest - daysBeforeMonth[month - 1] - (month > 2 && calendarIsLeapYear(year))) + 1;
}
