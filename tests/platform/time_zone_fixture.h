#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os_time_zone.h"

// POSIX zone texts carry their own rules, so they need no zoneinfo files.
constexpr std::string_view zoneNewYork = "EST5EDT,M3.2.0,M11.1.0";  // -5, daylight -4
constexpr std::string_view zoneUtc = "UTC0";
constexpr std::string_view zoneIndia = "IST-5:30";  // +5:30, no daylight time
constexpr std::string_view zoneAdelaide = "ACST-9:30ACDT,M10.1.0,M4.1.0/3";  // +9:30, daylight +10:30

// Puts the process in a time zone for the life of the object and restores TZ after.
class sTimeZoneScope {
public:
    explicit sTimeZoneScope(std::string_view zone)
    {
        if (const char* old = std::getenv("TZ")) {
            hadZone = true;
            savedZone = old;
        }
        sOSTimeZone::setZone(zone);
    }
    ~sTimeZoneScope()
    {
        if (hadZone)
            sOSTimeZone::setZone(savedZone);
        else
            sOSTimeZone::clearZone();
    }
    sTimeZoneScope(const sTimeZoneScope&) = delete;
    sTimeZoneScope& operator=(const sTimeZoneScope&) = delete;

private:
    bool hadZone = false;
    std::string savedZone;
};
