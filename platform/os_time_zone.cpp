#include "platform/os_time_zone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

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
    std::tm local {};
    if (!breakDown(utcSeconds, local))
        return 0;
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
}

void sOSTimeZone::clearZone()
{
    unsetenv("TZ");
    tzset();
}
