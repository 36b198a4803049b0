#include "serverscript/scheduler.h"

#include <algorithm>
#include <mutex>

#include "foundation/process_instance.h"
#include "foundation/signal_event.h"
#include "serverscript/server_interpreter.h"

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
    // Jobs still listed go without a "Script End" line. Their wait objects go
    // with this scheduler, so their interpreters must not hand them back to a
    // scheduler that no longer exists (or make a new one doing so).
    for (auto& job : jobs) {
        if (auto* interpreter = dynamic_cast<sScriptServerInterpreter*>(job->engine->interpreter.get()))
            interpreter->createdWaits.clear();
    }
    jobs.clear();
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

