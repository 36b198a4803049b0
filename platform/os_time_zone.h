#pragma once

#include <cstdint>
#include <string_view>

// The machine's time zone (TZ, else /etc/localtime). Every conversion uses the
// zone rule in force at the instant converted, not the rule in force today.
struct sOSTimeZone {
    // Local time minus UTC, in seconds, at a UTC instant (seconds since 1970);
    // 0 when the zone cannot say.
    static std::int64_t offsetAtUtc(std::int64_t utcSeconds);
    // The offset to subtract from a local wall-clock time (seconds since 1970,
    // counted as if it were UTC) to get UTC. A time that occurs twice when the
    // clocks go back is taken as the first; one skipped when they go forward
    // is read with the offset in force before the change.
    static std::int64_t offsetAtLocal(std::int64_t localSeconds);
    // UTC minus local time now, in minutes (positive west of Greenwich), with
    // the daylight bias while daylight time is in force; 0 for a zone that has
    // no daylight-saving rules this year.
    static int biasMinutes();
    // Sets TZ and makes the conversions read the zone again (used by tests).
    static void setZone(std::string_view name);
    // Unsets TZ: the machine's default zone applies again.
    static void clearZone();

private:
    static int currentBias(std::int64_t now);
};
