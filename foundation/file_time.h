#pragma once

#include <compare>
#include <cstdint>

#include "foundation/result_codes.h"
#include "foundation/time_span.h"

class sXPDateTime;

// An instant as 100-ns ticks since 1601-01-01 00:00 UTC; 0 means no time is set.
class sXPFileTime {
public:
    std::int64_t ticks = 0;

    constexpr sXPFileTime() = default;
    constexpr explicit sXPFileTime(std::int64_t ticks) : ticks(ticks) {}
    // The instant of the date's fields as they stand (isGmt and dayOfWeek play
    // no part); 0 for a blank date and for fields that are no calendar date.
    explicit sXPFileTime(const sXPDateTime& date);

    bool isZero() const { return ticks == 0; }
    void clear() { ticks = 0; }
    void setNow();

    // UTC to local time and back, by the zone rule in force at that instant.
    // 14 (and unchanged) for a zero time, else 1.
    ereturnvalue toLocal();
    ereturnvalue toUtc();

    // (this - other) in milliseconds; negative when other is later.
    sXPTimeSpanMillis difference(const sXPFileTime& other) const;

    void addDays(const sXPTimeSpanDays& span) { move(span.count, ticksPerDay); }
    void addHours(const sXPTimeSpanHours& span) { move(span.count, ticksPerHour); }
    void addMinutes(const sXPTimeSpanMinutes& span) { move(span.count, ticksPerMinute); }
    void addSeconds(const sXPTimeSpanSeconds& span) { move(span.count, ticksPerSecond); }
    void addMillis(const sXPTimeSpanMillis& span) { move(span.count, ticksPerMillisecond); }
    void subtractDays(const sXPTimeSpanDays& span) { move(tickDifference(0, span.count), ticksPerDay); }
    void subtractHours(const sXPTimeSpanHours& span) { move(tickDifference(0, span.count), ticksPerHour); }
    void subtractMinutes(const sXPTimeSpanMinutes& span) { move(tickDifference(0, span.count), ticksPerMinute); }

    friend constexpr bool operator==(const sXPFileTime&, const sXPFileTime&) = default;
    friend constexpr auto operator<=>(const sXPFileTime&, const sXPFileTime&) = default;

private:
    void move(std::int64_t count, std::int64_t factor) { ticks = tickSum(ticks, tickProduct(count, factor)); }
};
