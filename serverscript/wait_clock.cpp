/*
 * Keeps the time source in one atomic function pointer, so a test can swap the clock while other
 * threads read the time.
 */
#include "serverscript/wait_clock.h"

#include <atomic>

namespace {

sXPFileTime wallClock()
{
    sXPFileTime now;
    now.setNow();
    return now;
}

std::atomic<sScriptWaitClock> currentClock{wallClock};

}  // namespace

sXPFileTime scriptWaitNow()
{
    return currentClock.load(std::memory_order_acquire)();
}

void setScriptWaitClock(sScriptWaitClock clock)
{
    currentClock.store(clock != nullptr ? clock : wallClock, std::memory_order_release);
}
