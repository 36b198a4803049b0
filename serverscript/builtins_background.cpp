/*
 * Carries out the script builtins that start and list background jobs, wait for them, sleep and
 * use semaphores. callBackgroundBuiltin bundles the call into an sScriptCall and picks a handler
 * by id; the handler checks the arguments, asks the scheduler and writes the script's answer into
 * result. Scheduler waits end in mapWaitResult, which either leaves the wait id on the interpreter
 * and returns rvWait, or sets the final answer and returns rvOK.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_constants.h"
#include "serverscript/builtins_background.h"
#include "serverscript/scheduler.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The background job, wait and semaphore handlers, and the builtins that are
// accepted and do nothing. A wait never blocks: the handler answers 37 and the
// interpreter re-tests the wait before each later slice of the job.
namespace {

// An id needs both a constant here and a case in callBackgroundBuiltin; without the case it is
// accepted with no effect.
constexpr std::int32_t idRun = -0x3501;
constexpr std::int32_t idRunAndWait = -0x3502;
constexpr std::int32_t idWaitForScript = -0x3503;
constexpr std::int32_t idWaitForJob = -0x3504;
constexpr std::int32_t idSleep = -0x3507;
constexpr std::int32_t idJobCount = -0x3508;
constexpr std::int32_t idJobIds = -0x3509;
constexpr std::int32_t idJobStatus = -0x350A;
constexpr std::int32_t idWaitForBrowser = -0x3530;
constexpr std::int32_t idCreateSemaphore = -0x350B;
constexpr std::int32_t idWaitForSemaphore = -0x350C;
constexpr std::int32_t idReleaseSemaphore = -0x350D;

// No completion object of this kind is ever made, so waitforjob finds none.
constexpr std::int32_t unusedCompletionKind = 4;

// Holds references to the caller's objects, so it must not outlive the call. The handlers number
// arguments from 1.
struct sScriptCall {
    sScriptServerInterpreter& interpreter;
    sScriptArray& arguments;
    std::int32_t count;
    sScriptValue& result;

    // Handlers call this before reading arguments, so a wrong count is reported before a missing
    // argument is looked at.
    void expect(std::string_view label, std::int32_t expected) const
    {
        if (count != expected)
            interpreter.raiseArgCountError(label, expected, count, false);
    }
    std::int32_t intArgument(int position) const { return arguments[position].asInt(); }
    std::string textArgument(int position) const
    {
        sScriptValue text;
        interpreter.valueToString(text, arguments[position]);
        // The text is copied because the converted value is local and is destroyed on return.
        return std::string(text.text());
    }
    // Every wait builtin is refused in a script that runs to its end in one
    // call; the error names waitforscript whichever was called.
    void refuseStandAlone() const
    {
        if (interpreter.standAlone)
            interpreter.raiseBuiltinError("waitforscript", "Wait function called in a stand alone script");
    }
};

sScriptScheduler& scheduler()
{
    // The scheduler must exist before a handler asks for it, as the pointer is used directly.
    return *sScriptScheduler::instance();
}

// A wait object this script registered on (a sleep, the job of runandwait) is
// given back once its wait has ended; while it goes on, the interpreter gives
// it back when it resumes, or at the latest when it is destroyed.
void holdUntilResumed(sScriptServerInterpreter& interpreter, std::int32_t waitId)
{
    interpreter.createdWaits.insert(waitId);
    interpreter.releaseOnResume = waitId;
}

// Translates the scheduler's answer into the script's value. The flag held says that the wait
// object is this script's to give back; it is false for semaphores and for jobs waited on by id.
ereturnvalue mapWaitResult(sScriptCall& call, ereturnvalue answer, std::int32_t waitId, bool held)
{
    switch (answer) {
    // rvEmpty means the wait is still open. The result gets CONST_EVENTFAILED for the meantime,
    // and pendingWait tells the interpreter what to test again.
    case rvEmpty:
        call.result.setInt(CONST_EVENTFAILED);
        call.interpreter.pendingWait = waitId;
        if (held)
            holdUntilResumed(call.interpreter, waitId);
        return rvWait;
    case rvComplete: call.result.setInt(CONST_EVENT); break;
    case rvNotFound: call.result.setInt(CONST_NOTFOUND); break;
    default: call.result.setInt(0); break;
    }
    // The wait is already over, so an object held for it is given back now and not on a later
    // resume.
    if (held)
        call.interpreter.giveBackWait(waitId);
    return rvOK;
}

ereturnvalue waitForJob(sScriptCall& call, std::int32_t jobId, std::int32_t kind, bool held)
{
    std::int32_t waitId = 0;
    const ereturnvalue answer = scheduler().testJobCompletion(kind, jobId, waitId);
    // If the test left waitId at 0 there is no wait object, hence nothing to hold or give back.
    return mapWaitResult(call, answer, waitId, held && waitId != 0);
}

ereturnvalue run(sScriptCall& call, bool wait)
{
    call.expect(wait ? "runandwait" : "run", 1);
    const std::string path = call.textArgument(1);
    // Refused before the job is started; otherwise a stand-alone script would get the error and
    // leave a job running behind it.
    if (wait)
        call.refuseStandAlone();
    std::int32_t jobId = 0;
    const ereturnvalue started = startBackgroundScript(call.interpreter, path, jobId, wait);
    // A script that cannot be started is not an error of the calling script: the failure code
    // becomes the builtin's value and the call itself succeeds.
    if (started != rvOK) {
        call.result.setInt(resultToScriptInt(started));
        return rvOK;
    }
    if (!wait) {
        call.result.setInt(jobId);
        return rvOK;
    }
    // Unlike run, runandwait gives the script the outcome of the wait, not the job id.
    return waitForJob(call, jobId, wkJobCompletion, true);
}

// Serves waitforscript and waitforjob, which differ only in their label and in the kind of
// completion looked up.
ereturnvalue waitForScript(sScriptCall& call, std::string_view label, std::int32_t kind)
{
    call.expect(label, 1);
    const std::int32_t jobId = call.intArgument(1);
    call.refuseStandAlone();
    return waitForJob(call, jobId, kind, false);
}

ereturnvalue sleep(sScriptCall& call)
{
    call.expect("sleep", 1);
    // In 64 bits: 2147483647 seconds is that long, not a wrapped product.
    std::int64_t seconds = call.intArgument(1);
    // A negative time sleeps for its absolute value: -5 waits 5 seconds. In 64 bits even the
    // lowest int can be negated.
    if (seconds < 0)
        seconds = -seconds;
    call.refuseStandAlone();
    std::int32_t waitId = 0;
    if (scheduler().addSleep(sXPTimeSpanMillis(seconds * 1000), waitId) != rvOK) {
        call.result.setInt(CONST_EVENTFAILED);
        return rvOK;
    }
    // Noted before the first test, so the interpreter already knows the sleep if something after
    // this point fails.
    call.interpreter.createdWaits.insert(waitId);
    // A sleep that is already over at this first test ends the call at once, without rvWait.
    return mapWaitResult(call, scheduler().testWait(waitId), waitId, true);
}

ereturnvalue jobList(sScriptCall& call, std::int32_t id)
{
    if (id == idJobCount) {
        call.expect("getnumbkscripts", 0);
        call.result.setInt(scheduler().jobCount());
        return rvOK;
    }
    if (id == idJobIds) {
        call.expect("getbkscriptids", 0);
        std::vector<std::int32_t> ids;
        scheduler().jobIds(ids);
        // The result becomes an array even when there are no jobs; it is then empty.
        sScriptArray& list = call.result.makeArray();
        for (std::int32_t jobId : ids)
            list.push().setInt(jobId);
        return rvOK;
    }
    call.expect("getbkscriptstatus", 1);
    // The states fold into three answers: 1 for a job that has not ended, 0 for one that has, and
    // CONST_NOTFOUND for anything else. A script cannot tell a failed or killed job from a
    // completed one here.
    switch (scheduler().jobStatus(call.intArgument(1))) {
    case jsCreated:
    case jsLoaded:
    case jsRunning:
    case jsWaiting: call.result.setInt(1); break;
    case jsLoadError:
    case jsCompileError:
    case jsComplete:
    case jsRuntimeError:
    case jsKilled: call.result.setInt(0); break;
    default: call.result.setInt(CONST_NOTFOUND); break;
    }
    return rvOK;
}

ereturnvalue createSemaphore(sScriptCall& call)
{
    call.expect("createsemaphore", 2);
    const std::int32_t initial = call.intArgument(1);
    const std::int32_t maximum = call.intArgument(2);
    // The maximum is checked first, so a bad maximum is reported as such and not as a bad initial
    // count. With a maximum of 1, the initial count may be 0 or 1.
    if (maximum < 1)
        call.interpreter.raiseBuiltinError("createsemaphore", "maxCount was lower than 1");
    if (initial < 0 || initial > maximum)
        call.interpreter.raiseBuiltinError("createsemaphore", "invalid initialCount");
    std::int32_t waitId = 0;
    if (scheduler().createSemaphore(initial, maximum, waitId) != rvOK) {
        call.result.setInt(CONST_EVENTFAILED);
        return rvOK;
    }
    call.interpreter.createdWaits.insert(waitId);
    // The wait id itself is the handle that the script later passes to waitforsemaphore and
    // releasesemaphore.
    call.result.setInt(waitId);
    return rvOK;
}

std::int32_t semaphoreId(sScriptCall& call, std::string_view label)
{
    call.expect(label, 1);
    const std::int32_t waitId = call.intArgument(1);
    // Only ids below 1 raise an error here; a positive id that names no semaphore is left for the
    // scheduler to answer.
    if (waitId < 1)
        call.interpreter.raiseBuiltinError(label, "invalid semaphore handle");
    return waitId;
}

ereturnvalue waitForSemaphore(sScriptCall& call)
{
    const std::int32_t waitId = semaphoreId(call, "waitforsemaphore");
    call.refuseStandAlone();
    // Not held: the end of a wait must not give back the semaphore, which may be waited on again.
    return mapWaitResult(call, scheduler().waitSemaphore(waitId), waitId, false);
}

ereturnvalue releaseSemaphore(sScriptCall& call)
{
    const std::int32_t waitId = semaphoreId(call, "releasesemaphore");
    // Any answer but rvComplete gives the script CONST_FALSE, with no error raised.
    call.result.setInt(scheduler().releaseSemaphore(waitId) == rvComplete ? CONST_TRUE : CONST_FALSE);
    return rvOK;
}

}  // namespace

ereturnvalue callBackgroundBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                   std::int32_t count, sScriptValue& result)
{
    sScriptCall call{interpreter, arguments, count, result};
    switch (id) {
    case idRun: return run(call, false);
    case idRunAndWait: return run(call, true);
    case idWaitForScript: return waitForScript(call, "waitforscript", wkJobCompletion);
    case idWaitForJob: return waitForScript(call, "waitforjob", unusedCompletionKind);
    case idSleep: return sleep(call);
    case idJobCount:
    case idJobIds:
    case idJobStatus: return jobList(call, id);
    case idWaitForBrowser:
        // The call is checked like a wait, but nothing is waited for and the result is left as the
        // caller passed it.
        call.expect("waitforbrowser", 0);
        call.refuseStandAlone();
        return rvOK;
    case idCreateSemaphore: return createSemaphore(call);
    case idWaitForSemaphore: return waitForSemaphore(call);
    case idReleaseSemaphore: return releaseSemaphore(call);
    // Neither the argument count nor the result is touched, and an unknown id ends here as well.
    default:
        // waitforevent, waituntiltime and the log builtins: accepted, no effect.
        return rvOK;
    }
}
