/*
 * Keeps the signalled flag, waiter count and expiry of a wait object up to date, working from the
 * time the caller passes in.
 */
#include "serverscript/wait_object.h"

#include "foundation/id_counters.h"

namespace {

sXPFileTime lifetimeAfter(const sXPFileTime& start)
{
    sXPFileTime end = start;
    end.addSeconds(sXPTimeSpanSeconds(sScriptWaitObject::lifetimeSeconds));
    return end;
}

}  // namespace

sScriptWaitObject::sScriptWaitObject(const sXPFileTime& now)
    : created(now), expiry(lifetimeAfter(now)), id(sXPIdCounters::instance()->nextWaitId())
{
}

void sScriptWaitObject::addWaiter()
{
    waiterCount = waiterCount < 0 ? 1 : waiterCount + 1;
}

void sScriptWaitObject::removeWaiter()
{
    if (waiterCount > 0)
        --waiterCount;
}

void sScriptWaitObject::setSignalled(const sXPFileTime& now)
{
    // Only the first signal restarts the lifetime; repeating the call leaves expiry alone.
    if (!signalled && kind == wkJobCompletion)
        expiry = lifetimeAfter(now);
    signalled = true;
}

bool sScriptWaitObject::isSignalled(const sXPFileTime& now)
{
    switch (kind) {
    case wkSemaphore:
        if (semaphoreCount < 1)
            return false;
        // Asking also takes: with a count of 2, two calls return true and the third false.
        --semaphoreCount;
        return true;
    case wkSleep:
        if (!signalled && now >= targetTime)
            signalled = true;
        return signalled;
    default:
        return signalled;
    }
}
