/*
 * Runs background scripts as a small state machine: run() starts the autoexec script once, then
 * alternates between stepping the scheduler's jobs and sleeping until there is work. nextWake
 * carries the sleep time from a stepping pass to the wait that follows. The scheduler is given
 * wakeEvent in startUp() and has it taken away again in requestStop(). The constructor brings up
 * the scheduler singleton, and the destructor destroys it once the thread has been stopped.
 */
#include "serverscript/scheduler_thread.h"

#include <string>

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/system_log.h"
#include "serverscript/scheduler.h"

sScriptSchedulerThread::sScriptSchedulerThread()
{
    name = "ScriptScheduler";
    sScriptScheduler::instance();
}

sScriptSchedulerThread::~sScriptSchedulerThread()
{
    stop();
    sScriptScheduler::destroyInstance();
}

ereturnvalue sScriptSchedulerThread::requestStop()
{
    sScriptScheduler::instance()->clearWakeEvent();
    const ereturnvalue result = sXPThread::requestStop();
    // Set after the stop request, so that a worker woken from waitForWork() finds the request;
    // woken earlier, it could go back to sleep without seeing it.
    wakeEvent.set(0);
    return result;
}

void sScriptSchedulerThread::interrupt()
{
    sXPSystemLog::instance()->log(logCritical, "Background script thread has not stopped; still waiting for it");
}

void sScriptSchedulerThread::waitStarted()
{
    startedEvent.wait();
}

ereturnvalue sScriptSchedulerThread::run()
{
    // Set before the first stop check, so that waitStarted() returns even when a stop request came
    // first.
    startedEvent.set(0);
    try {
        while (state != stateEnd) {
            if (isStopRequested())
                return rvTerminationRequest;
            switch (state.load()) {
            case stateStartUp:
                startUp();
                break;
            case stateStepJobs:
                stepJobs();
                break;
            default:
                waitForWork();
                break;
            }
        }
    } catch (ereturnvalue code) {
        return code;
    }
    return rvOK;
}

ereturnvalue sScriptSchedulerThread::startUp()
{
    setState(stateStepJobs);
    const ereturnvalue result = sScriptScheduler::instance()->setWakeEvent(&wakeEvent);
    runAutoexecScript();
    return result;
}

void sScriptSchedulerThread::runAutoexecScript()
{
    sScriptScheduler* scheduler = sScriptScheduler::instance();
    std::string path;
    if (scheduler->getAutoexecScript(path) != rvOK)
        return;
    sXPEnvironment environment;
    environment.loadProcessEnvironment();
    std::int32_t jobId = 0;
    scheduler->startJob(path, environment, sXPByteBuffer(), jobId, false);
}

ereturnvalue sScriptSchedulerThread::stepJobs()
{
    ereturnvalue result = rvEmpty;
    try {
        while (!isStopRequested()) {
            result = sScriptScheduler::instance()->step(nextWake);
            if (result != rvOK)
                break;
            sXPThread::yield();
        }
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSError;
    }
    setState(stateWaitForWork);
    return result;
}

ereturnvalue sScriptSchedulerThread::waitForWork()
{
    if (!isStopRequested()) {
        // A count of 0 means no time limit: then only the wake event ends the sleep.
        if (nextWake.count > 0)
            wakeEvent.waitFor(nextWake);
        else
            wakeEvent.wait();
    }
    setState(stateStepJobs);
    return rvOK;
}
