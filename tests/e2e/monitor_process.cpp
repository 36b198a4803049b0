/*
 * Runs the monitor as a child process and watches it from outside. Commands go in through a pipe,
 * and output is appended to a file that the waiting methods read again from its start at every
 * poll, so a line's index stays valid for later calls. start must succeed before the other calls
 * mean anything, and waitExit and the destructor share ended_ so that the child is reaped only
 * once. A separate search through /proc finds servers by their command line, whoever started them.
 */
#include "tests/e2e/monitor_process.h"

#include "tests/e2e/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

MonitorProcess::~MonitorProcess()
{
    if (input_ >= 0)
        ::close(input_);
    // Once waitExit has reaped the child, its process id may belong to another process, so it must
    // not be signalled again.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool MonitorProcess::start(const std::vector<std::string>& env, const std::string& outFile)
{
    outFile_ = outFile;
    std::vector<std::string> args = {LWWS_MONITOR_PROGRAM};
    std::vector<std::string> vars = env;
    // The pointer arrays are built before the fork, so the child allocates nothing between fork
    // and execve. They need args and vars to stay alive until then.
    std::vector<char*> argPointers = pointers(args);
    std::vector<char*> envPointers = pointers(vars);
    int pipeEnds[2];
    // Close-on-exec keeps a second monitor from inheriting the first one's write end, which would
    // hold that pipe open. The copies made by dup2 do not carry the flag and survive execve.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    // With O_APPEND, writers that share this file add to its end instead of overwriting each
    // other.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A monitor that has ended must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // A failed open takes the same path as a failed fork, so the cleanup below serves both.
    const pid_t pid = out >= 0 ? ::fork() : -1;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A blocked signal mask and an ignored SIGPIPE would both pass through execve, so the
        // child resets them.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::dup2(pipeEnds[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(126);
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    if (out >= 0)
        ::close(out);
    if (pid < 0) {
        ::close(pipeEnds[1]);
        return false;
    }
    pid_ = pid;
    input_ = pipeEnds[1];
    // True means only that the fork worked: a program that cannot be executed shows up later as a
    // child that ended through _exit(127).
    return true;
}

// True when the pipe took the whole line, which does not yet mean that the monitor has acted on
// it.
bool MonitorProcess::send(const std::string& line)
{
    const std::string text = line + "\n";
    return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::vector<std::string> MonitorProcess::lines() const
{
    std::ifstream in(outFile_);
    std::vector<std::string> result;
    // A last line still without its newline is returned too, possibly cut short; the waiting
    // methods see it whole at a later poll.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> MonitorProcess::trayLines() const
{
    std::vector<std::string> result;
    for (const std::string& line : lines()) {
        if (line.rfind("tray ", 0) == 0)
            result.push_back(line);
    }
    return result;
}

int MonitorProcess::waitForLine(const std::string& text, int from, std::chrono::milliseconds limit) const
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const std::vector<std::string> all = lines();
        for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < all.size(); ++i) {
            if (all[i] == text)
                return static_cast<int>(i);
        }
        // The limit is checked after the scan, so even a limit of zero looks at the output once.
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The line at index from counts too: with 12 lines so far, passing 12 skips indexes 0 to 11 and
// accepts only a line written since.
int MonitorProcess::waitForTick(int from) const
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::vector<std::string> all = lines();
        for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < all.size(); ++i) {
            if (all[i].rfind("timer set 1 ", 0) == 0)
                return static_cast<int>(i);
        }
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool MonitorProcess::waitExit(std::chrono::milliseconds limit, int& exitCode)
{
    // exitCode is filled only by the call that reaps the child; later calls leave it as it was.
    if (ended_)
        return true;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            exitCode = exitCodeOf(status);
            return true;
        }
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<int> serverPidsFor(const std::string& configPath)
{
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (dirent* entry = ::readdir(proc)) {
        // atoi gives 0 for names such as "self", which drops the entries that are not processes.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        // A process that ends during the scan leaves this text empty, and the argument count below
        // then rules it out.
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<std::string> argv;
        std::istringstream words(text.str());
        for (std::string word; std::getline(words, word, '\0');)
            argv.push_back(word);
        // The size check keeps the subtraction from wrapping around on a name shorter than the 7
        // letters of "lwwserv". Any folder may come before the name, but the other three arguments
        // must match exactly.
        if (argv.size() == 4 && argv[0].size() >= 7 && argv[0].substr(argv[0].size() - 7) == "lwwserv" &&
            argv[1] == "-c" && argv[2] == "-f" && argv[3] == configPath)
            pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}
