#include "serverscript/scheduler.h"

#include <algorithm>
#include <mutex>

#include "foundation/process_instance.h"
#include "foundation/signal_event.h"

namespace {

sXPProcessInstance<sScriptScheduler> theScheduler;

}  // namespace

sScriptScheduler* sScriptScheduler::instance()
{
    return theScheduler.get();
}

void sScriptScheduler::destroyInstance()
{
    theScheduler.destroy();
}

sScriptScheduler::~sScriptScheduler()
{
    // A thread still inside an operation finishes it before the fields go.
    barrier();
}

ereturnvalue sScriptScheduler::setWakeEvent(sXPSignalEvent* event)
{
    return locked([&] {
        wakeEvent.store(event);
        stopping = false;
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::clearWakeEvent()
{
    return locked([&] {
        wakeEvent.store(nullptr);
        stopping = true;
        return rvOK;
    });
}

bool sScriptScheduler::isStopping()
{
    std::lock_guard guard(*this);
    return stopping;
}

void sScriptScheduler::wake()
{
    if (sXPSignalEvent* event = wakeEvent.load())
        event->set(0);
}

ereturnvalue sScriptScheduler::listJob(std::int32_t jobId, bool waitedOn)
{
    return locked([&] {
        if (stopping)
            return rvError;
        jobs.push_back(jobId);
        addCompletionWait(jobId, waitedOn);
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::completeJob(std::int32_t jobId)
{
    return locked([&] {
        // Purged already: nobody can be waiting any more.
        if (sScriptWaitObject* object = findJobWait(wkJobCompletion, jobId))
            signalWait(*object);
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::unlistJob(std::int32_t jobId)
{
    return locked([&] {
        const auto found = std::find(jobs.begin(), jobs.end(), jobId);
        if (found == jobs.end())
            return rvNotFound;
        jobs.erase(found);
        return rvOK;
    });
}

bool sScriptScheduler::isJobListed(std::int32_t jobId)
{
    std::lock_guard guard(*this);
    return std::find(jobs.begin(), jobs.end(), jobId) != jobs.end();
}
