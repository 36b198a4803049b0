/*
 * Converts tick counts since 1601 to calendar fields and back, and does date arithmetic on them.
 * Whatever rebuilds the fields ends in setFileTime, which starts from the blank date, so a count
 * it refuses leaves blank, GMT-flagged fields. Zone changes and the shorter spans go through a
 * file time; years and months change their own fields directly and can leave a day or weekday that
 * no longer fits until normalise is called.
 */
#include "foundation/date_time.h"

#include "foundation/calendar.h"
#include "platform/os_time_zone.h"

void sXPDateTime::setFileTime(const sXPFileTime& fileTime)
{
    clear();
    if (fileTime.ticks <= 0)
        return;
    const std::int64_t ticks = fileTime.ticks;
    calendarDateOfDay(ticks / ticksPerDay, year, month, day, dayOfWeek);
    const std::int64_t ofDay = ticks % ticksPerDay;
    hour = static_cast<int>(ofDay / ticksPerHour);
    minute = static_cast<int>(ofDay % ticksPerHour / ticksPerMinute);
    second = static_cast<int>(ofDay % ticksPerMinute / ticksPerSecond);
    millisecond = static_cast<int>(ofDay % ticksPerSecond / ticksPerMillisecond);
}

void sXPDateTime::setNow()
{
    sXPFileTime now;
    now.setNow();
    setFileTime(now);
}

void sXPDateTime::setToday()
{
    setNow();
    clearTime();
}

void sXPDateTime::clearTime()
{
    hour = 0;
    minute = 0;
    second = 0;
    millisecond = 0;
}

void sXPDateTime::setTime(std::int64_t secondsSince1970)
{
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600;
    // The largest input whose shifted value still fits 64 bits once multiplied into ticks; a later
    // second leaves the blank date instead of overflowing.
    constexpr std::int64_t lastSecond = INT64_MAX / ticksPerSecond - secondsFrom1601To1970;
    clear();
    if (secondsSince1970 < 0 || secondsSince1970 > lastSecond)
        return;
    setFileTime(sXPFileTime((secondsSince1970 + secondsFrom1601To1970) * ticksPerSecond));
}

ereturnvalue sXPDateTime::validate() const
{
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23
        && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999
        && dayOfWeek >= 1 && dayOfWeek <= 7;
    return valid ? rvOK : rvDataError;
}

ereturnvalue sXPDateTime::normalise()
{
    // Any weekday in range will do: it keeps a stale one from failing validate, and setFileTime
    // works out the real one.
    dayOfWeek = 1;
    if (validate() != rvOK)
        return rvUnknownFormat;
    setFileTime(sXPFileTime(*this));
    return rvOK;
}

int sXPDateTime::localOffsetMinutes()
{
    return sOSTimeZone::biasMinutes();
}

ereturnvalue sXPDateTime::toLocal()
{
    if (!isGmt)
        return rvPrograming;
    if (isBlank())
        return rvEmpty;
    sXPFileTime instant(*this);
    instant.toLocal();
    setFileTime(instant);
    // Must follow setFileTime, which sets the flag back to GMT; toGmt relies on that and has no
    // such line.
    isGmt = false;
    return isBlank() ? rvEmpty : rvOK;
}

ereturnvalue sXPDateTime::toGmt()
{
    if (isGmt)
        return rvPrograming;
    if (isBlank())
        return rvEmpty;
    sXPFileTime instant(*this);
    instant.toUtc();
    setFileTime(instant);
    return isBlank() ? rvEmpty : rvOK;
}

void sXPDateTime::addYears(const sXPTimeSpanYears& span)
{
    year = static_cast<int>(tickSum(year, span.count));
}

void sXPDateTime::addMonths(const sXPTimeSpanMonths& span)
{
    // Whole years first, so the month sum stays small whatever the count.
    std::int64_t newYear = tickSum(year, span.count / 12);
    // The remainder has the sign of the count, so the sum can leave 1-12 on either side. November
    // plus 14 months: one whole year, then 11 + 2 = 13, which carries another year and gives
    // January.
    std::int64_t newMonth = std::int64_t {month} + span.count % 12;
    if (newMonth > 12) {
        newYear = tickSum(newYear, (newMonth - 1) / 12);
        newMonth = (newMonth - 1) % 12 + 1;
    } else if (newMonth < 1) {
        // Borrows years: March minus 5 gives -2, so 14 / 12 takes one year and 12 - 14 % 12 is
        // October.
        newYear = tickDifference(newYear, (12 - newMonth) / 12);
        newMonth = 12 - (12 - newMonth) % 12;
    }
    year = static_cast<int>(newYear);
    month = static_cast<int>(newMonth);
}

template <class Span>
void sXPDateTime::moveInstant(const Span& span, void (sXPFileTime::*add)(const Span&))
{
    sXPFileTime instant(*this);
    (instant.*add)(span);
    setFileTime(instant);
}

void sXPDateTime::addDays(const sXPTimeSpanDays& span) { moveInstant(span, &sXPFileTime::addDays); }
void sXPDateTime::addHours(const sXPTimeSpanHours& span) { moveInstant(span, &sXPFileTime::addHours); }
void sXPDateTime::addMinutes(const sXPTimeSpanMinutes& span) { moveInstant(span, &sXPFileTime::addMinutes); }
void sXPDateTime::addSeconds(const sXPTimeSpanSeconds& span) { moveInstant(span, &sXPFileTime::addSeconds); }
void sXPDateTime::addMillis(const sXPTimeSpanMillis& span) { moveInstant(span, &sXPFileTime::addMillis); }

std::strong_ordering sXPDateTime::operator<=>(const sXPDateTime& other) const
{
    // The numbers are compared as they stand, so a local and a GMT date of the same instant can
    // differ.
    const int mine[] = {year, month, day, hour, minute, second, millisecond};
    const int theirs[] = {other.year, other.month, other.day, other.hour, other.minute, other.second,
                          other.millisecond};
    for (int i = 0; i < 7; ++i)
        if (mine[i] != theirs[i])
            return mine[i] <=> theirs[i];
    return std::strong_ordering::equal;
}
