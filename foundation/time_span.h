#pragma once

#include <cstdint>

#include "foundation/tick_arithmetic.h"

// 100-ns ticks per unit: the one scale of durations and instants.
constexpr std::int64_t ticksPerMillisecond = 10000;
constexpr std::int64_t ticksPerSecond = 1000 * ticksPerMillisecond;
constexpr std::int64_t ticksPerMinute = 60 * ticksPerSecond;
constexpr std::int64_t ticksPerHour = 60 * ticksPerMinute;
constexpr std::int64_t ticksPerDay = 24 * ticksPerHour;

// A duration as a signed count of one unit, convertible through ticks, so an
// operation that takes "a span of any unit" takes this base.
class sXPTimeSpan {
public:
    std::int64_t count;

    // count := ticks / the unit's ticks, dropping the remainder (towards zero).
    virtual void setTicks(std::int64_t ticks) = 0;
    virtual std::int64_t getTicks() const = 0;

protected:
    constexpr explicit sXPTimeSpan(std::int64_t count) : count(count) {}
    sXPTimeSpan(const sXPTimeSpan&) = default;
    sXPTimeSpan& operator=(const sXPTimeSpan&) = default;
    ~sXPTimeSpan() = default;
};

template <std::int64_t TicksPerUnit>
class sXPTimeSpanUnit : public sXPTimeSpan {
public:
    static constexpr std::int64_t ticksPerUnit = TicksPerUnit;

    constexpr explicit sXPTimeSpanUnit(std::int64_t count) : sXPTimeSpan(count) {}
    void setTicks(std::int64_t ticks) override { count = ticks / TicksPerUnit; }
    std::int64_t getTicks() const override { return tickProduct(count, TicksPerUnit); }
};

class sXPTimeSpanMillis : public sXPTimeSpanUnit<ticksPerMillisecond> {
public:
    constexpr explicit sXPTimeSpanMillis(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
};

class sXPTimeSpanSeconds : public sXPTimeSpanUnit<ticksPerSecond> {
public:
    constexpr explicit sXPTimeSpanSeconds(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
    constexpr explicit sXPTimeSpanSeconds(const sXPTimeSpanMillis& millis) : sXPTimeSpanUnit(millis.count / 1000) {}
};

class sXPTimeSpanMinutes : public sXPTimeSpanUnit<ticksPerMinute> {
public:
    constexpr explicit sXPTimeSpanMinutes(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
    constexpr explicit sXPTimeSpanMinutes(const sXPTimeSpanMillis& millis) : sXPTimeSpanUnit(millis.count / 60000) {}
};

class sXPTimeSpanHours : public sXPTimeSpanUnit<ticksPerHour> {
public:
    constexpr explicit sXPTimeSpanHours(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
    constexpr explicit sXPTimeSpanHours(const sXPTimeSpanMillis& millis) : sXPTimeSpanUnit(millis.count / 3600000) {}
};

class sXPTimeSpanDays : public sXPTimeSpanUnit<ticksPerDay> {
public:
    constexpr explicit sXPTimeSpanDays(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
    constexpr explicit sXPTimeSpanDays(const sXPTimeSpanMillis& millis) : sXPTimeSpanUnit(millis.count / 86400000) {}
};

// A month of 30 days and a year of 365 days.
class sXPTimeSpanMonths : public sXPTimeSpanUnit<30 * ticksPerDay> {
public:
    constexpr explicit sXPTimeSpanMonths(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
};

class sXPTimeSpanYears : public sXPTimeSpanUnit<365 * ticksPerDay> {
public:
    constexpr explicit sXPTimeSpanYears(std::int64_t count = 0) : sXPTimeSpanUnit(count) {}
};

// Suspends the calling thread for the span; 0 gives up the rest of the time slice.
void sleepMillis(const sXPTimeSpanMillis& span);
