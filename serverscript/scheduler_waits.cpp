/*
 * Keeps the scheduler's wait objects for sleeps, semaphores and job completions, stored in waits
 * under their ids. The calls that work with ids run their bodies through locked(), while the
 * helpers that add, find or signal an object take no lock themselves. The references and pointers
 * those helpers return hold only until purgeWaits() erases the object. Testing does not block: the
 * answer is rvComplete when signalled, rvEmpty when not yet and rvNotFound for an unknown id.
 */
#include "serverscript/scheduler.h"

#include "serverscript/wait_clock.h"

namespace {

ereturnvalue testAnswer(sScriptWaitObject* object)
{
    if (object == nullptr)
        return rvNotFound;
    return object->isSignalled(scriptWaitNow()) ? rvComplete : rvEmpty;
}

}  // namespace

sScriptWaitObject& sScriptScheduler::addWait(std::int32_t kind)
{
    auto object = std::make_unique<sScriptWaitObject>(scriptWaitNow());
    object->kind = kind;
    // Taken before the move, which leaves the pointer null; the object itself stays where it is on
    // the heap.
    sScriptWaitObject& added = *object;
    waits[added.id] = std::move(object);
    return added;
}

void sScriptScheduler::addCompletionWait(std::int32_t jobId, bool waitedOn)
{
    sScriptWaitObject& object = addWait(wkJobCompletion);
    object.jobId = jobId;
    if (waitedOn)
        object.addWaiter();
}

void sScriptScheduler::signalWait(sScriptWaitObject& object)
{
    // Marked before wake(), so that a worker that gets up finds the object signalled.
    object.setSignalled(scriptWaitNow());
    wake();
}

sScriptWaitObject* sScriptScheduler::findWait(std::int32_t waitId)
{
    const auto found = waits.find(waitId);
    return found == waits.end() ? nullptr : found->second.get();
}

sScriptWaitObject* sScriptScheduler::findJobWait(std::int32_t kind, std::int32_t jobId)
{
    for (const auto& [id, object] : waits)
        if (object->kind == kind && object->jobId == jobId)
            return object.get();
    return nullptr;
}

sScriptWaitObject* sScriptScheduler::findSemaphore(std::int32_t waitId)
{
    sScriptWaitObject* object = findWait(waitId);
    return object != nullptr && object->kind == wkSemaphore ? object : nullptr;
}

ereturnvalue sScriptScheduler::testWait(std::int32_t waitId)
{
    return locked([&] { return testAnswer(findWait(waitId)); });
}

ereturnvalue sScriptScheduler::testJobCompletion(std::int32_t kind, std::int32_t jobId, std::int32_t& waitId)
{
    return locked([&] {
        sScriptWaitObject* object = findJobWait(kind, jobId);
        // 0 tells the caller that there is no such wait object.
        waitId = object != nullptr ? object->id : 0;
        return testAnswer(object);
    });
}

ereturnvalue sScriptScheduler::releaseWait(std::int32_t waitId)
{
    return locked([&] {
        sScriptWaitObject* object = findWait(waitId);
        if (object == nullptr)
            return rvNotFound;
        // Gives up one hold without erasing; purgeWaits() removes the object once its waiter count
        // is 0.
        object->removeWaiter();
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::addSleep(const sXPTimeSpanMillis& duration, std::int32_t& waitId)
{
    return locked([&] {
        sScriptWaitObject& object = addWait(wkSleep);
        object.addWaiter();
        // Counted from the object's creation: one created at time T with 500 ms ends at T + 500
        // ms, the time purgeWaits() uses to set the next wake-up.
        object.targetTime = object.created;
        object.targetTime.addMillis(duration);
        waitId = object.id;
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::createSemaphore(std::int32_t initialCount, std::int32_t maximumCount,
                                               std::int32_t& waitId)
{
    return locked([&] {
        sScriptWaitObject& object = addWait(wkSemaphore);
        object.addWaiter();
        object.semaphoreCount = initialCount;
        object.semaphoreMaximum = maximumCount;
        waitId = object.id;
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::waitSemaphore(std::int32_t waitId)
{
    return locked([&] {
        sScriptWaitObject* semaphore = findSemaphore(waitId);
        if (semaphore == nullptr)
            return rvNotFound;
        return semaphore->isSignalled(scriptWaitNow()) ? rvComplete : rvEmpty;
    });
}

ereturnvalue sScriptScheduler::releaseSemaphore(std::int32_t waitId)
{
    return locked([&] {
        sScriptWaitObject* semaphore = findSemaphore(waitId);
        if (semaphore == nullptr)
            return rvNotFound;
        // At the maximum nothing changes and wake() is not called: with a maximum of 2, a count of
        // 1 rises to 2 and gives rvComplete, and the next release gives rvEmpty.
        if (semaphore->semaphoreCount >= semaphore->semaphoreMaximum)
            return rvEmpty;
        ++semaphore->semaphoreCount;
        wake();
        return rvComplete;
    });
}
