/*
 * Starts child processes for the tests. runProgram feeds a child its input, collects both outputs
 * through pipes and returns once it has ended, while SpawnedProgram leaves one running with its
 * output going to files. Both build their pointer arrays before fork, because the child may not
 * allocate memory safely between fork and exec, and both turn the wait status into a code with
 * exitCodeOf. SpawnedProgram learns of the end only through reap, which running, waitExit and the
 * destructor call.
 */
#include "tests/e2e/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;


// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(int in, int out, int err, const char* workDir, char** argv, char** env, bool searchPath)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The signal mask and ignored signals survive exec, and runProgram ignores SIGPIPE in the
    // parent, so both are reset for the new program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // The copies made by dup2 stay open across exec, while the originals were opened with
    // O_CLOEXEC. A failure during this preparation shows as exit code 126.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(126);
    if (workDir != nullptr && ::chdir(workDir) != 0)
        ::_exit(126);
    // exec returns only when it fails, so the exit with 127 below means the program could not be
    // started.
    if (searchPath)
        ::execvpe(argv[0], argv, env);
    else
        ::execve(argv[0], argv, env);
    ::_exit(127);
}

// Storing -1 makes a second call harmless and lets poll skip the entry.
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ProgramOutput runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                         std::chrono::milliseconds limit)
{
    ProgramOutput output;
    std::vector<std::string> args = argv;
    std::vector<char*> argPointers = pointers(args);
    // A child that ends before it has read its input must not end us.
    ::signal(SIGPIPE, SIG_IGN);
    // O_CLOEXEC keeps the program from inheriting the parent's ends. Holding the write end of its
    // own input, it would never see that input end.
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0)
        return output;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return output;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            ::close(fd);
        return output;
    }
    pid_t pid = ::fork();
    if (pid == 0)
        execChild(inPipe[0], outPipe[1], errPipe[1], nullptr, argPointers.data(), environ, true);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // With the child's ends closed here, a read returns 0 once the last writer is gone, and that
    // is what ends the loop below.
    int toChild = inPipe[1], fromOut = outPipe[0], fromErr = errPipe[0];
    if (pid < 0) {
        closeIfOpen(toChild);
        closeIfOpen(fromOut);
        closeIfOpen(fromErr);
        return output;
    }
    ::fcntl(toChild, F_SETFL, O_NONBLOCK);
    // Writes to the child must not block: if it stops reading until its own output is drained,
    // both sides would wait for each other.
    std::size_t written = 0;
    if (stdinText.empty())
        closeIfOpen(toChild);
    auto deadline = Clock::now() + limit;
    // Runs until both outputs reach their end, not until the child exits, so a process that
    // inherited a pipe can keep it going up to the limit.
    while (fromOut >= 0 || fromErr >= 0) {
        // Past the limit the child is killed; output read so far is kept.
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // poll ignores negative descriptors, so closed streams can stay in the array. The 100 ms
        // timeout brings the loop back to the deadline check even when nothing happens.
        pollfd fds[3] = {{fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}, {toChild, POLLOUT, 0}};
        if (::poll(fds, 3, 100) < 0 && errno != EINTR)
            break;
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? fromOut : fromErr;
            // A hang-up is read too, since data may still be in the pipe; only a read of 0 or a
            // real error closes it.
            if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0)
                (i == 0 ? output.out : output.err).append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                closeIfOpen(fd);
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = ::write(toChild, stdinText.data() + written, stdinText.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // A full pipe or an interrupted call is tried again next round. Other errors, such as
            // a child that closed its input, end the feeding; after the last byte, closing gives
            // the child its end of input.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == stdinText.size())
                closeIfOpen(toChild);
        }
    }
    closeIfOpen(toChild);
    closeIfOpen(fromOut);
    closeIfOpen(fromErr);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.exitCode = exitCodeOf(status);
    return output;
}

// Kills a child not yet collected and waits for it, so neither a running process nor a zombie is
// left behind.
SpawnedProgram::~SpawnedProgram()
{
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

// The child gets exactly the given environment, and the program is not looked up in PATH. True
// means only that the fork worked: a failed exec appears later as exit code 127.
bool SpawnedProgram::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& outFile, const std::string& errFile, const std::string& workDir)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> vars = env;
    std::vector<char*> argPointers = pointers(args);
    std::vector<char*> envPointers = pointers(vars);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_t pid = -1;
    // If a file could not be opened, pid stays -1 and the call returns false without a child.
    if (in >= 0 && out >= 0 && err >= 0) {
        pid = ::fork();
        if (pid == 0)
            execChild(in, out, err, workDir.c_str(), argPointers.data(), envPointers.data(), false);
    }
    closeIfOpen(in);
    closeIfOpen(out);
    closeIfOpen(err);
    if (pid < 0)
        return false;
    pid_ = pid;
    ended_ = false;
    exitCode_ = -1;
    return true;
}

bool SpawnedProgram::reap(bool block)
{
    // Once the child is collected the system may reuse its pid, so it must not be waited for
    // again.
    if (pid_ <= 0 || ended_)
        return ended_;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        ended_ = true;
        exitCode_ = exitCodeOf(status);
    }
    return ended_;
}

bool SpawnedProgram::running()
{
    return pid_ > 0 && !reap(false);
}

// Does not collect the child, so one that has ended but has not been reaped can still accept the
// signal.
bool SpawnedProgram::sendSignal(int signalNumber) const
{
    return pid_ > 0 && !ended_ && ::kill(pid_, signalNumber) == 0;
}

// Polls every 5 ms. On false, exitCode is left unchanged; a program that was never started gives
// false at once.
bool SpawnedProgram::waitExit(std::chrono::milliseconds limit, int& exitCode)
{
    auto deadline = Clock::now() + limit;
    while (!reap(false)) {
        if (pid_ <= 0 || Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exitCode = exitCode_;
    return true;
}

// The prefix is compared with the whole NAME=value entry: "PATH" also removes PATH_INFO, and an
// empty prefix removes everything.
std::vector<std::string> environmentWithout(const std::string& prefix)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            result.emplace_back(*entry);
    }
    return result;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged until exec. The
// closing nullptr marks the end of the list for exec.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
