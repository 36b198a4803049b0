/*
 * Converts between calendar dates, the system clock and tick counts, and shifts a tick count
 * between UTC and local time. The zone offsets are looked up by seconds since 1970, so both shifts
 * go through unixSeconds first.
 */
#include "foundation/file_time.h"

#include "foundation/calendar.h"
#include "foundation/date_time.h"
#include "platform/os_clock.h"
#include "platform/os_time_zone.h"

namespace {

// 369 years with 89 leap days make 134774 days of 86400 seconds.
constexpr std::int64_t secondsFrom1601To1970 = 11644473600;

// Whole seconds since 1970 of a tick count, rounded down.
std::int64_t unixSeconds(std::int64_t ticks)
{
    std::int64_t seconds = ticks / ticksPerSecond;
    // Division rounds toward zero, so a negative remainder needs one step down: -1 tick gives 0
    // and is corrected to -1 second.
    if (ticks % ticksPerSecond < 0)
        --seconds;
    return seconds - secondsFrom1601To1970;
}

bool timeOfDayValid(const sXPDateTime& d)
{
    return d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59
        && d.millisecond >= 0 && d.millisecond <= 999;
}

}  // namespace

sXPFileTime::sXPFileTime(const sXPDateTime& date)
{
    // Returning early leaves ticks at 0, the mark for no time set.
    if (date.isBlank() || !calendarDateExists(date.year, date.month, date.day) || !timeOfDayValid(date))
        return;
    ticks = calendarDayNumber(date.year, date.month, date.day) * ticksPerDay + date.hour * ticksPerHour
        + date.minute * ticksPerMinute + date.second * ticksPerSecond + date.millisecond * ticksPerMillisecond;
}

void sXPFileTime::setNow()
{
    ticks = (sOSClock::systemTimeMillis() + secondsFrom1601To1970 * 1000) * ticksPerMillisecond;
}

ereturnvalue sXPFileTime::toLocal()
{
    // Zero is kept out of the shift, since an offset would turn it into what looks like a real
    // time.
    if (isZero())
        return rvEmpty;
    ticks = tickSum(ticks, tickProduct(sOSTimeZone::offsetAtUtc(unixSeconds(ticks)), ticksPerSecond));
    return rvOK;
}

ereturnvalue sXPFileTime::toUtc()
{
    if (isZero())
        return rvEmpty;
    // The ticks hold local time here, so the offset is looked up by local time and subtracted: at
    // +3600 seconds 12:00 becomes 11:00.
    ticks = tickDifference(ticks, tickProduct(sOSTimeZone::offsetAtLocal(unixSeconds(ticks)), ticksPerSecond));
    return rvOK;
}

sXPTimeSpanMillis sXPFileTime::difference(const sXPFileTime& other) const
{
    return sXPTimeSpanMillis(tickDifference(ticks, other.ticks) / ticksPerMillisecond);
}
