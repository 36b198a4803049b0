#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"
#include "serverscript/locked_call.h"
#include "serverscript/script_job.h"
#include "serverscript/wait_object.h"

class sXPByteBuffer;
class sXPEnvironment;
class sXPSignalEvent;

// The process-wide scheduler of background scripts (the jobs, run in turn a
// slice at a time on the worker thread) and owner of their wait objects. A wait builtin never blocks: it creates or tests an object here and
// answers 37 (Wait); before each later slice of that script the interpreter
// asks testWait whether the wait has ended.
//
// The scheduler lock guards every field. Under it the scheduler takes only the
// id counters' lock (a new object's id) and the wake event's lock (wake); it
// never calls back into itself from either. Operations that answer a code turn
// a thrown code into their result and any other exception into 2.
class sScriptScheduler : public sXPCriticalSection {
public:
    // Wake-ups of the worker thread, in milliseconds: nothing timed pending; the
    // first wait while a sleep is overdue; each later one.
    static constexpr std::int64_t idleWakeMillis = 15000;
    static constexpr std::int64_t firstOverdueWakeMillis = 50;
    static constexpr std::int64_t laterOverdueWakeMillis = 250;

    // Made on first use; the worker thread's constructor makes it at start-up.
    static sScriptScheduler* instance();
    // Deletes every job and wait object; the worker thread's destructor calls it.
    static void destroyInstance();

    sScriptScheduler() = default;
    ~sScriptScheduler() override;

    // The worker thread's wake event (not owned). Installing it clears
    // stopping; removing it sets stopping, and no job is accepted then.
    ereturnvalue setWakeEvent(sXPSignalEvent* event);
    ereturnvalue clearWakeEvent();
    bool isStopping();
    // Sets slot 0 of the wake event, when one is installed; takes no lock.
    void wake();

    // 17 when the object tests signalled (a semaphore's test takes a count),
    // 14 when not, 20 for an id that names no object.
    ereturnvalue testWait(std::int32_t waitId);
    // testWait of the first object in id order of that kind and job id, without
    // registering a waiter; waitId := its id, 0 when there is none (then 20).
    ereturnvalue testJobCompletion(std::int32_t kind, std::int32_t jobId, std::int32_t& waitId);
    // Gives back one registration of the object; 20 for an unknown id.
    ereturnvalue releaseWait(std::int32_t waitId);
    // A sleep until now + duration, with its one waiter registered.
    ereturnvalue addSleep(const sXPTimeSpanMillis& duration, std::int32_t& waitId);
    // A semaphore with its creator registered; the builtin checks the counts.
    ereturnvalue createSemaphore(std::int32_t initialCount, std::int32_t maximumCount, std::int32_t& waitId);
    // 17 after taking a count, 14 at 0, 20 for no object or another kind.
    ereturnvalue waitSemaphore(std::int32_t waitId);
    // 17 after giving a count back (and wake), 14 at the maximum, 20 as above.
    ereturnvalue releaseSemaphore(std::int32_t waitId);

    // Ends every scheduling pass: deletes the objects nobody waits on any more
    // and computes the worker thread's next wake-up (15000 ms with no pending
    // sleep, else the time to the earliest target, 50 and then 250 ms while
    // that is overdue). Takes the lock, so the pass may already hold it.
    void purgeWaits(sXPTimeSpanMillis& nextWake);

    // The job half (scheduler_jobs.cpp). The list holds only loaded jobs; a
    // job's completion object (kind 0) is made in the same locked step that
    // lists it and is never purged while the job is listed.
    static constexpr std::int32_t sliceInstructions = 1000;
    ereturnvalue setAutoexecScript(const std::string& path);
    // 14 when no autoexec script is stored.
    ereturnvalue getAutoexecScript(std::string& path);
    std::int32_t jobCount();
    ereturnvalue jobIds(std::vector<std::int32_t>& ids);
    // The job's status as last stored, or 9 for an id that names no listed job.
    std::int32_t jobStatus(std::int32_t jobId);
    // Makes and loads a job on the caller's thread (jobId is given out at
    // once), then lists it; logs its "Script Run [" line.
    ereturnvalue startJob(const std::string& path, const sXPEnvironment& environment, const sXPByteBuffer& body,
                          std::int32_t& jobId, bool waitedOn);
    // One scheduling pass (worker thread only): 1 when a job ended or used up
    // its slice, 37 when every job visited waits, 14 with no job.
    ereturnvalue step(sXPTimeSpanMillis& nextWake);

    // The list's locked steps: listJob appends a loaded job (2 while stopping,
    // the job left with the caller), completeJobWait signals the ended job's
    // object and wakes the worker, unlistJob deletes the job.
    ereturnvalue listJob(std::unique_ptr<sScriptJob>& job, bool waitedOn);
    ereturnvalue completeJobWait(std::int32_t jobId);
    ereturnvalue unlistJob(std::int32_t jobId);
    bool isJobListed(std::int32_t jobId);

private:
    // Runs one operation under the lock, a thrown code as its result, 2 for
    // any other exception.
    template <class Operation>
    ereturnvalue locked(Operation&& operation)
    {
        return lockedCall(*this, true, rvError, operation);
    }

    sScriptWaitObject& addWait(std::int32_t kind);
    void addCompletionWait(std::int32_t jobId, bool waitedOn);
    void signalWait(sScriptWaitObject& object);
    sScriptWaitObject* findWait(std::int32_t waitId);
    sScriptWaitObject* findJobWait(std::int32_t kind, std::int32_t jobId);
    sScriptWaitObject* findSemaphore(std::int32_t waitId);
    bool mayPurge(const sScriptWaitObject& object, const sXPFileTime& now) const;
    sScriptJob* findJob(std::int32_t jobId) const;
    ereturnvalue runSlice(sScriptJob& job);
    void finishJob(sScriptJob& job);
    std::size_t firstVisit() const;

    std::vector<std::unique_ptr<sScriptJob>> jobs;
    std::int32_t cursor = 0;
    std::string autoexecScript;
    std::map<std::int32_t, std::unique_ptr<sScriptWaitObject>> waits;
    std::atomic<sXPSignalEvent*> wakeEvent{nullptr};
    bool stopping = false;
    bool overdue = false;
};
