/*
 * Keeps the list of background jobs and takes each job from start to end. startJob loads a job on
 * the caller's thread and lists it; step then runs the listed jobs in slices on the worker thread,
 * starting behind the job that cursor names. A job that ends gets its log line, has its completion
 * object signalled and leaves the list. The lock covers the list but not the loading or the
 * slices, so scripts on other threads can start and query jobs while one runs.
 */
#include "serverscript/scheduler.h"

#include <mutex>
#include <string>

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/system_log.h"

namespace {

void logJobLine(std::string_view text, std::string_view detail = {})
{
    sXPSystemLog::instance()->log(logInfo, text, detail);
}

}  // namespace

ereturnvalue sScriptScheduler::setAutoexecScript(const std::string& path)
{
    return locked([&] {
        autoexecScript = path;
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::getAutoexecScript(std::string& path)
{
    return locked([&] {
        path = autoexecScript;
        return path.empty() ? rvEmpty : rvOK;
    });
}

std::int32_t sScriptScheduler::jobCount()
{
    std::lock_guard guard(*this);
    return static_cast<std::int32_t>(jobs.size());
}

// The ids are a snapshot: a job may end once the lock is released, and jobStatus then answers 9
// for its id.
ereturnvalue sScriptScheduler::jobIds(std::vector<std::int32_t>& ids)
{
    return locked([&] {
        ids.clear();
        for (const auto& job : jobs)
            ids.push_back(job->id);
        return rvOK;
    });
}

std::int32_t sScriptScheduler::jobStatus(std::int32_t jobId)
{
    std::lock_guard guard(*this);
    const sScriptJob* job = findJob(jobId);
    // The lock keeps the job from being deleted, but not its status from changing: a slice runs
    // without this lock, hence the atomic load.
    return job ? static_cast<std::int32_t>(job->status.load()) : static_cast<std::int32_t>(rvOSDoesNotSupport);
}

// The caller holds the lock, and on threads other than the worker the pointer is good only as long
// as it does.
sScriptJob* sScriptScheduler::findJob(std::int32_t jobId) const
{
    for (const auto& job : jobs) {
        if (job->id == jobId)
            return job.get();
    }
    return nullptr;
}

ereturnvalue sScriptScheduler::listJob(std::unique_ptr<sScriptJob>& job, bool waitedOn)
{
    return locked([&] {
        if (stopping)
            return rvError;
        // Has to come before the push, since the move leaves job null and its id out of reach.
        addCompletionWait(job->id, waitedOn);
        jobs.push_back(std::move(job));
        return rvOK;
    });
}

ereturnvalue sScriptScheduler::completeJobWait(std::int32_t jobId)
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
    // Takes the job over so that it is deleted after the lock is released; the erase then removes
    // just a null pointer. Stays null when the id is not listed.
    std::unique_ptr<sScriptJob> ended;
    const ereturnvalue result = locked([&] {
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            if ((*it)->id == jobId) {
                ended = std::move(*it);
                jobs.erase(it);
                return rvOK;
            }
        }
        return rvNotFound;
    });
    ended.reset();
    return result;
}

bool sScriptScheduler::isJobListed(std::int32_t jobId)
{
    std::lock_guard guard(*this);
    return findJob(jobId) != nullptr;
}

ereturnvalue sScriptScheduler::startJob(const std::string& path, const sXPEnvironment& environment,
                                        const sXPByteBuffer& body, std::int32_t& jobId, bool waitedOn)
{
    // Also the answer for an empty path, for which nothing is loaded or listed.
    ereturnvalue result = rvError;
    std::int32_t id = 0;
    try {
        auto job = std::make_unique<sScriptJob>(sScriptJob::scriptLanguageMode);
        // Set before the load, so the caller learns the id even when the start fails. The local
        // copy serves the log line, where job may already be moved away or deleted.
        id = jobId = job->id;
        job->setEnvironment(environment);
        if (!path.empty()) {
            job->scriptPath = path;
            job->cgiMode = false;
            job->requestBody = body;
            // Read and compiled here, outside the lock.
            bool isCompiled = false;
            result = job->load(isCompiled);
        }
        // Once listed, the job belongs to the worker thread: not touched again.
        if (result == rvOK)
            result = listJob(job, waitedOn);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvError;
    }
    // Failed starts are logged too, with [0] when making the job threw before it had an id.
    logJobLine("Script Run [" + std::to_string(id) + "] " + path + (result == rvOK ? " OK" : " Error"));
    // Without this a new job could sit until the worker thread's next timed wake-up, which is
    // 15000 ms away when nothing is pending.
    if (result == rvOK)
        wake();
    return result;
}

ereturnvalue sScriptScheduler::runSlice(sScriptJob& job)
{
    const escriptjobstatus before = job.status;
    // A job in any other status gets no further slice and goes straight on to finishJob.
    if (before == jsCreated || before == jsLoaded || before == jsRunning || before == jsWaiting)
        job.step(sliceInstructions);
    const escriptjobstatus after = job.status;
    if (after == jsRunning)
        return rvIncomplete;
    if (after == jsWaiting)
        return rvWait;
    // Every status but jsRunning and jsWaiting counts as ended here, whether or not a slice was
    // run.
    finishJob(job);
    return rvOK;
}

// Called without the lock, while the job is still listed. Status and error text are read now
// because step deletes the job at the end of the pass.
void sScriptScheduler::finishJob(sScriptJob& job)
{
    std::string name;
    sScriptJob::statusName(job.status, name);
    logJobLine("Script End [" + std::to_string(job.id) + "] " + job.scriptPath + " " + name, job.errorText());
    completeJobWait(job.id);
}

// Gives the position after the job named by cursor, so that jobs take turns. With jobs 4, 7 and 9,
// cursor 7 gives 2 and cursor 9 wraps to 0; cursor 0 or an id no longer listed also gives 0. The
// caller holds the lock.
std::size_t sScriptScheduler::firstVisit() const
{
    for (std::size_t i = 0; cursor != 0 && i < jobs.size(); ++i) {
        if (jobs[i]->id == cursor)
            return i + 1 < jobs.size() ? i + 1 : 0;
    }
    return 0;
}

ereturnvalue sScriptScheduler::step(sXPTimeSpanMillis& nextWake)
{
    std::unique_lock guard(*this);
    ereturnvalue result = rvEmpty;
    // An ended job is deleted after the lock is released: its interpreter
    // gives its wait objects back through this scheduler.
    std::unique_ptr<sScriptJob> ended;
    try {
        bool wrapped = false;
        for (std::size_t i = jobs.empty() ? 0 : firstVisit(); !jobs.empty();) {
            if (i >= jobs.size()) {
                // The first run past the end starts over at 0 and the second ends the pass, so the
                // loop stops even when every job waits. With jobs 4, 7 and 9 all waiting and
                // cursor 7, the visits are 9, 4, 7, 9.
                if (wrapped)
                    break;
                wrapped = true;
                i = 0;
                continue;
            }
            // Only this thread removes jobs, so the position holds while the
            // lock is released for the slice; others may append meanwhile.
            sScriptJob& job = *jobs[i];
            // An append may move the vector's storage meanwhile, but job stays valid because the
            // vector holds pointers; jobs[i] is looked up anew afterwards.
            guard.unlock();
            const ereturnvalue sliceResult = runSlice(job);
            guard.lock();
            if (sliceResult == rvOK) {
                cursor = 0;
                ended = std::move(jobs[i]);
                jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
                result = rvOK;
                break;
            }
            if (sliceResult == rvIncomplete) {
                cursor = job.id;
                result = rvOK;
                break;
            }
            // A waiting job leaves cursor alone and the pass tries the next one, so waiting jobs
            // do not hold up one that can run.
            result = rvWait;
            ++i;
        }
        if (jobs.empty())
            result = rvEmpty;
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvError;
    }
    // An exception out of runSlice arrives here with the lock released.
    if (!guard.owns_lock())
        guard.lock();
    purgeWaits(nextWake);
    guard.unlock();
    ended.reset();
    return result;
}
