#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/pipe.h"
#include "foundation/result_codes.h"
#include "foundation/file_time.h"
#include "foundation/time_span.h"

#include "platform/os_process.h"

#include <string>
#include <vector>

// Runs one child program: started once with its arguments, working directory
// and environment, its standard input fed from stdinData and its output and
// error collected into stdoutData and stderrData while it runs, and waited for
// with a time limit.
//
// The child gets an argument vector, never a command line for a shell: each
// added argument reaches it as one argument, blanks and all. A program text
// that begins with a double quote is split by the quoted-argument rules (see
// splitQuotedArguments): its first word is the program, the rest lead the
// arguments. Any other program text is the program's path as it stands.
class sXPProcess {
public:
    sXPProcess();
    virtual ~sXPProcess();
    sXPProcess(const sXPProcess&) = delete;
    sXPProcess& operator=(const sXPProcess&) = delete;

    // Any unit; kept in milliseconds. 0: no limit.
    void setTimeout(const sXPTimeSpan& span) { timeout_.setTicks(span.getTicks()); }
    void setEnvironment(const sXPEnvironment& env) { environment.assign(env); }
    void addArgument(const std::string& text) { arguments.push_back(text); }
    void clearArguments() { arguments.clear(); }

    // rvOK; rvPrograming without a program or when already started; rvOSError
    // when a pipe or the child cannot be made; rvOSException for anything else.
    ereturnvalue start();
    // Feeds stdinData and collects what is waiting on the output pipes, without waiting.
    ereturnvalue pump();
    // Waits up to span for the child to end, serving its pipes all the while:
    // rvOK (ended), rvTimedOut, rvAbandon (never started) or rvOSError.
    ereturnvalue waitForEnd(const sXPTimeSpanMillis& span);
    // waitForEnd with a zero span.
    ereturnvalue poll() { return waitForEnd(sXPTimeSpanMillis(0)); }
    // Serves the child until it ends (rvOK) or runs past the time limit
    // (rvTimedOut, the child still runs: the caller decides).
    ereturnvalue runToCompletion();
    sXPTimeSpanMillis getRunTime() const;
    // Ends the child and everything it started (its whole process group) and
    // reaps it: rvOK, rvAbandon when never started, rvOSError when refused.
    ereturnvalue kill();

    bool isStarted() const { return started_; }
    bool isEnded() const { return ended_; }

    std::string program;
    std::string workingDirectory;  // empty: the program's folder
    sXPEnvironment environment;
    std::vector<std::string> arguments;
    bool redirect = true;
    // The child gets a session of its own and, without redirection, /dev/null as standard input.
    bool detach = false;
    sXPByteBuffer stdinData;   // pending bytes: [start mark, end mark)
    sXPByteBuffer stdoutData;
    sXPByteBuffer stderrData;
    // The child's standard input ends once stdinData has been written.
    bool closeInputWhenWritten = false;

private:
    ereturnvalue spawnChild();
    static ereturnvalue collect(sXPPipe& pipe, sXPByteBuffer& data);
    void markEnded();

    sXPPipe stdinPipe_;
    sXPPipe stdoutPipe_;
    sXPPipe stderrPipe_;
    sOSChildProcess child_;
    bool started_ = false;
    bool ended_ = false;
    sXPTimeSpanMillis timeout_;
    sXPFileTime startTime_;
    sXPFileTime endTime_;
};
