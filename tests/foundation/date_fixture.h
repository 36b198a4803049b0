#pragma once

#include <ostream>
#include <string>

#include "foundation/date_time.h"

// A date from its fields, GMT-flagged, with dayOfWeek 1 (a valid placeholder).
inline sXPDateTime makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0)
{
    sXPDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.millisecond = millisecond;
    d.dayOfWeek = 1;
    return d;
}

// Lets GoogleTest print a date in failure messages.
inline void PrintTo(const sXPDateTime& d, std::ostream* out)
{
    std::string text;
    d.toStamp(text);
    *out << text << " dow " << d.dayOfWeek << (d.isGmt ? " GMT" : " local");
}
