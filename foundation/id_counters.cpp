/*
 * Hands out numbers from one shared object held in theInstance. The three public calls each pass
 * their own counter to next, which steps it under the lock inherited from sXPCriticalSection, so
 * threads asking at once do not receive the same step.
 */
#include "foundation/id_counters.h"

#include "foundation/process_instance.h"

namespace {

sXPProcessInstance<sXPIdCounters> theInstance;

}  // namespace

sXPIdCounters* sXPIdCounters::instance()
{
    return theInstance.get();
}

void sXPIdCounters::destroyInstance()
{
    theInstance.destroy();
}

sXPIdCounters::sXPIdCounters()
{
    reset();
}

void sXPIdCounters::reset()
{
    std::lock_guard guard(*this);
    // next adds before it returns, so a counter at 0 yields 1 first.
    threads = 0;
    jobs = 0;
    waits = 0;
}

int32_t sXPIdCounters::next(int32_t& counter)
{
    std::lock_guard guard(*this);
    // Wraps instead of overflowing (undefined for signed integers).
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    return counter;
}

int32_t sXPIdCounters::nextThreadId()
{
    return next(threads);
}

int32_t sXPIdCounters::nextJobId()
{
    return next(jobs);
}

int32_t sXPIdCounters::nextWaitId()
{
    return next(waits);
}
