#include "platform/os_time_zone.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Raised whenever the zone is set again, so that no thread answers from a
// rule it read before.
std::atomic<std::uint64_t> zoneGeneration{1};

// One answer a thread remembers: the conversions take a process-wide lock in
// the C library, and a busy server asks about the same second over and over.
struct sRememberedAnswer {
    std::uint64_t generation = 0;
    std::int64_t second = 0;
    std::int64_t value = 0;

    bool holds(std::int64_t at) const
    {
        return generation == zoneGeneration.load(std::memory_order_acquire) && second == at;
    }
    void keep(std::int64_t at, std::int64_t answer)
    {
        generation = zoneGeneration.load(std::memory_order_acquire);
        second = at;
        value = answer;
    }
};

void ensureZoneRead()
{
    // localtime_r reads TZ only once by itself; a first tzset makes that explicit.
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
}

bool breakDown(std::int64_t utcSeconds, std::tm& local)
{
    ensureZoneRead();
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    return localtime_r(&t, &local) != nullptr;
}

}  // namespace

std::int64_t sOSTimeZone::offsetAtUtc(std::int64_t utcSeconds)
{
    thread_local sRememberedAnswer last;
    if (last.holds(utcSeconds))
        return last.value;
    std::tm local {};
    if (!breakDown(utcSeconds, local))
        return 0;
    last.keep(utcSeconds, local.tm_gmtoff);
    return local.tm_gmtoff;
}

std::int64_t sOSTimeZone::offsetAtLocal(std::int64_t localSeconds)
{
    // Zone changes lie far more than two days apart, so the offsets a day either
    // side of the wall time are the only ones that can apply to it.
    constexpr std::int64_t day = 86400;
    const std::int64_t before = offsetAtUtc(localSeconds - day);
    const std::int64_t after = offsetAtUtc(localSeconds + day);
    const auto fits = [&](std::int64_t offset) { return offsetAtUtc(localSeconds - offset) == offset; };
    if (!fits(before) && fits(after))
        return after;
    return before;
}

int sOSTimeZone::biasMinutes()
{
    const std::int64_t now = std::time(nullptr);
    thread_local sRememberedAnswer last;
    if (last.holds(now))
        return static_cast<int>(last.value);
    const int bias = currentBias(now);
    last.keep(now, bias);
    return bias;
}

int sOSTimeZone::currentBias(std::int64_t now)
{
    std::tm local {};
    if (!breakDown(now, local))
        return 0;
    // A zone has daylight rules when some part of this year keeps daylight time;
    // probing both halves of the year counts southern-hemisphere rules too.
    bool hasDaylight = local.tm_isdst > 0;
    const std::int64_t yearStart = now - std::int64_t {local.tm_yday} * 86400;
    for (std::int64_t probeAt : {yearStart, yearStart + 182 * 86400}) {
        std::tm probe {};
        if (breakDown(probeAt, probe) && probe.tm_isdst > 0)
            hasDaylight = true;
    }
    if (!hasDaylight)
        return 0;
    return static_cast<int>(-local.tm_gmtoff / 60);
}

void sOSTimeZone::setZone(std::string_view name)
{
    setenv("TZ", std::string(name).c_str(), 1);
    tzset();
    zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void sOSTimeZone::clearZone()
{
    unsetenv("TZ");
    tzset();
    zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}
