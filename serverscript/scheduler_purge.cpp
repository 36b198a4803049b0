#include "serverscript/scheduler.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "serverscript/wait_clock.h"

namespace {

// Milliseconds from now to the target, rounded up, so that a target less than
// a millisecond away is not yet taken as overdue.
std::int64_t millisUntil(const sXPFileTime& target, const sXPFileTime& now)
{
    const std::int64_t ticks = tickDifference(target.ticks, now.ticks);
    if (ticks <= 0)
        return 0;
    return ticks / ticksPerMillisecond + (ticks % ticksPerMillisecond != 0 ? 1 : 0);
}

}  // namespace

bool sScriptScheduler::mayPurge(const sScriptWaitObject& object, const sXPFileTime& now) const
{
    // A job's end is awaited for as long as the job runs, however long that is.
    if (object.kind == wkJobCompletion && findJob(object.jobId) != nullptr)
        return false;
    if (object.waiterCount == 0)
        return true;
    return object.waiterCount < 0 && now >= object.expiry;
}

void sScriptScheduler::purgeWaits(sXPTimeSpanMillis& nextWake)
{
    std::lock_guard guard(*this);
    const sXPFileTime now = scriptWaitNow();
    std::optional<sXPFileTime> earliest;
    for (auto it = waits.begin(); it != waits.end();) {
        if (mayPurge(*it->second, now)) {
            it = waits.erase(it);
            continue;
        }
        // Only sleeps not yet over ask for a wake-up: an ended one that its
        // script still holds would otherwise keep the worker polling.
        if (it->second->isPendingSleep() && (!earliest || it->second->targetTime < *earliest))
            earliest = it->second->targetTime;
        ++it;
    }
    if (!earliest) {
        nextWake = sXPTimeSpanMillis(idleWakeMillis);
        overdue = false;
        return;
    }
    if (const std::int64_t due = millisUntil(*earliest, now); due > 0) {
        nextWake = sXPTimeSpanMillis(due);
        overdue = false;
        return;
    }
    nextWake = sXPTimeSpanMillis(overdue ? laterOverdueWakeMillis : firstOverdueWakeMillis);
    overdue = true;
}
