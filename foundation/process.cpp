/*
 * Starts a child process and serves its pipes until it ends. start turns the public settings into
 * a spawn request, and waitForEnd then sleeps on the child and its pipes together, calling pump
 * whenever one of them is ready. runToCompletion repeats that wait in short slices so that it can
 * look at the time limit and at stop requests in between. started_ and ended_ steer all of this:
 * started_ is set once and not cleared, so one object runs one child.
 */
#include "foundation/process.h"

#include "foundation/thread.h"

#include "foundation/file_path.h"
#include "foundation/quoted_arguments.h"

#include <algorithm>
#include <chrono>

namespace {

// The longest that runToCompletion waits before it looks at the time limit and the stop request
// again.
constexpr long long kRunCheckMillis = 500;

}  // namespace

sXPProcess::sXPProcess()
{
    environment.loadProcessEnvironment();
}

sXPProcess::~sXPProcess() = default;

// Exceptions end here as result codes. A failed attempt leaves started_ false, so start may be
// called again; spawnChild then creates the pipes afresh.
ereturnvalue sXPProcess::start()
{
    if (program.empty() || started_)
        return rvPrograming;
    ended_ = false;
    try {
        return spawnChild();
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPProcess::spawnChild()
{
    sOSSpawnRequest request;
    if (program.front() == '"') {
        // A program text of "/opt/my app/run" -v, quotes included, gives the words /opt/my app/run
        // and -v; the added arguments follow them.
        splitQuotedArguments(program, request.arguments);
        if (request.arguments.empty() || request.arguments.front().empty())
            return rvOSError;
    } else {
        request.arguments.push_back(program);
    }
    // The program's path also stays in the list as its first element, the place where a program
    // expects its own name.
    request.program = request.arguments.front();
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());

    if (workingDirectory.empty()) {
        sXPFilePath folder(request.program);
        folder.removeLastComponent();
        request.workingDirectory = folder.text();
    } else {
        request.workingDirectory = workingDirectory;
    }
    request.environment.reserve(environment.variables().size());
    for (const auto& [name, value] : environment.variables())
        request.environment.push_back(name + "=" + value);

    request.detached = detach;
    // Taken before the pipes and the child are made, so the run time includes that work.
    startTime_.setNow();
    if (redirect) {
        for (sXPPipe* pipe : {&stdinPipe_, &stdoutPipe_, &stderrPipe_}) {
            if (pipe->create() != rvOK)
                return rvOSError;
        }
        stdinPipe_.closeAfterWrite = closeInputWhenWritten;
        request.standardInput = stdinPipe_.handles().readHandle();
        request.standardOutput = stdoutPipe_.handles().writeHandle();
        request.standardError = stderrPipe_.handles().writeHandle();
    }
    if (child_.spawn(request) != 0)
        return rvOSError;
    started_ = true;
    if (redirect) {
        // Only the child holds its ends now, so it sees the end of its input
        // when we close ours, and we see when it stops writing.
        stdinPipe_.handles().closeRead();
        stdoutPipe_.handles().closeWrite();
        stderrPipe_.handles().closeWrite();
        // feed returns early on an empty buffer and would not close the end, so a child without
        // any input gets its end of input here.
        if (closeInputWhenWritten && !sXPPipe::hasPending(stdinData))
            stdinPipe_.handles().closeWrite();
    }
    return rvOK;
}

ereturnvalue sXPProcess::pump()
{
    if (!redirect)
        return rvOK;
    ereturnvalue result = stdinPipe_.feed(stdinData);
    result = collect(stdoutPipe_, stdoutData);
    result = collect(stderrPipe_, stderrData);
    return result;
}

ereturnvalue sXPProcess::collect(sXPPipe& pipe, sXPByteBuffer& data)
{
    const ereturnvalue result = pipe.drain(data);
    // A pipe that cannot be read (or whose output no longer fits) is given up,
    // so that waiting on it cannot spin; what was collected stays.
    if (result != rvOK && result != rvClosed)
        pipe.handles().closeRead();
    return result;
}

// Keeps the first end time when the end is noticed more than once, such as by kill after
// waitForEnd. It is the moment of noticing, not of the exit itself.
void sXPProcess::markEnded()
{
    if (!ended_) {
        endTime_.setNow();
        ended_ = true;
    }
}

ereturnvalue sXPProcess::waitForEnd(const sXPTimeSpanMillis& span)
{
    if (ended_)
        return rvOK;
    if (!started_)
        return rvAbandon;
    using clock = std::chrono::steady_clock;
    // Fixed once, so that serving the pipes does not lengthen the wait. A negative span counts as
    // 0 and still looks at the child once.
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max<long long>(span.count, 0));
    for (;;) {
        std::vector<int> readable;
        int writable = -1;
        if (redirect) {
            for (sXPPipe* pipe : {&stdoutPipe_, &stderrPipe_}) {
                // A pipe that has ended would count as readable at once, each time, and turn the
                // wait into a busy loop.
                if (pipe->isCreated() && !pipe->atEnd() && pipe->handles().readOpen())
                    readable.push_back(pipe->handles().readHandle());
            }
            // The input pipe is watched only while bytes are pending, since a pipe with free room
            // is writable all the time.
            if (sXPPipe::hasPending(stdinData) && !stdinPipe_.readerGone() && stdinPipe_.handles().writeOpen())
                writable = stdinPipe_.handles().writeHandle();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        switch (child_.wait(std::max<long long>(left, 0), readable, writable)) {
        case sOSChildProcess::eWait::ended:
            markEnded();
            return rvOK;
        case sOSChildProcess::eWait::ready:
            pump();
            break;
        case sOSChildProcess::eWait::timedOut:
            return rvTimedOut;
        default:
            return rvOSError;
        }
    }
}

// The time limit is tested only after a slice has run out. With a limit of 1200 ms and a call
// right after start, the tests come at about 500, 1000 and 1500 ms, and the third gives
// rvTimedOut. A stop request also leaves the child running, so the caller has to kill it if it
// should go.
ereturnvalue sXPProcess::runToCompletion()
{
    ereturnvalue result = rvOK;
    for (;;) {
        pump();
        result = waitForEnd(sXPTimeSpanMillis(kRunCheckMillis));
        if (result != rvTimedOut)
            break;
        if (timeout_.count > 0 && getRunTime().getTicks() > timeout_.getTicks()) {
            result = rvTimedOut;
            break;
        }
        // A stop of the thread that waits here must not wait for the child.
        const sXPThread* waiter = sXPThread::current();
        if (waiter != nullptr && waiter->isStopRequested()) {
            result = rvTerminationRequest;
            break;
        }
    }
    // The child may have written its last output just before it ended, and waitForEnd returns
    // without reading it.
    pump();
    return result;
}

// Grows while the child runs and stands still once its end has been noticed.
sXPTimeSpanMillis sXPProcess::getRunTime() const
{
    if (!started_)
        return sXPTimeSpanMillis(0);
    if (ended_)
        return endTime_.difference(startTime_);
    sXPFileTime now;
    now.setNow();
    return now.difference(startTime_);
}

// rvOK means that the signal was sent. isEnded turns true here only if the end is seen within 1000
// ms; otherwise a later waitForEnd notices it.
ereturnvalue sXPProcess::kill()
{
    if (!started_)
        return rvAbandon;
    if (!child_.killGroup())
        return rvOSError;
    // SIGKILL cannot be caught, so the end follows at once; reap it here.
    if (child_.wait(1000) == sOSChildProcess::eWait::ended)
        markEnded();
    return rvOK;
}
