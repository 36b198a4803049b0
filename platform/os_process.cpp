/*
 * Starts a child process with posix_spawn, waits for it together with pipe handles, and kills or
 * reaps it. Starting collects file actions and attributes in a setup object that frees them on
 * every return path, then records the process id and, where the system offers one, a pidfd.
 * Waiting, killing and destruction share the reaped flag: once it is set, the id may belong to
 * another process and is not signalled again. Errors from starting come back as errno values, with
 * 0 for success.
 */
#include "platform/os_process.h"

#include "platform/os_file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Without a pidfd the end of a child is only seen by looking, this often.
constexpr int kLookIntervalMillis = 10;

// Owns what posix_spawn needs for one start, so that an early return at any step releases the
// actions, the attributes and the lifted copies.
class sSpawnSetup {
public:
    sSpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~sSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        for (int fd : lifted)
            ::close(fd);
    }
    sSpawnSetup(const sSpawnSetup&) = delete;
    sSpawnSetup& operator=(const sSpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    std::vector<int> lifted;  // copies of handles that sat at 0-2, closed after the spawn
};

bool holdsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// A source handle below 3 could be overwritten by an earlier dup2 onto 0-2; a
// copy above 2 avoids that.
int liftAboveStandard(int fd, sSpawnSetup& setup)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0)
        setup.lifted.push_back(copy);
    return copy;
}

// Queues a dup2 for each stream the caller gave; a negative handle leaves that stream to the child
// as this process has it. All sources are lifted before the first dup2 is queued. With output 2
// and error 1, for instance, the copies become 3 or higher, so filling 1 does not destroy the
// source for 2.
int setUpStreams(const sOSSpawnRequest& request, sSpawnSetup& setup)
{
    const int sources[3] = {liftAboveStandard(request.standardInput, setup),
                            liftAboveStandard(request.standardOutput, setup),
                            liftAboveStandard(request.standardError, setup)};
    const int given[3] = {request.standardInput, request.standardOutput, request.standardError};
    for (int target = 0; target < 3; ++target) {
        if (given[target] < 0)
            continue;
        // The caller gave a handle but copying it above 2 failed.
        if (sources[target] < 0)
            return EBADF;
        // dup2 clears close-on-exec on the copy, so the child keeps exactly these.
        if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, sources[target], target))
            return rc;
    }
    return 0;
}

int setUpAttributes(sSpawnSetup& setup, bool detached)
{
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The action of these two signals cannot be changed, so they are left out of the set to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Own process group (a new session makes one too, and a session leader may
    // not set it); no blocked signal; SIGPIPE and the rest back to their default.
    const short group = detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    if (int rc = posix_spawnattr_setflags(&setup.attributes, group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
        return rc;
    // Group 0 means a group named after the child's own id, which killGroup relies on. It has no
    // effect when only the new session is asked for.
    if (int rc = posix_spawnattr_setpgroup(&setup.attributes, 0))
        return rc;
    if (int rc = posix_spawnattr_setsigmask(&setup.attributes, &none))
        return rc;
    return posix_spawnattr_setsigdefault(&setup.attributes, &all);
}

// Builds the null-terminated array that exec expects. The pointers lead into texts, which must
// outlive the result and stay unchanged.
std::vector<char*> pointersTo(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int openPidHandle(int pid)
{
#ifdef SYS_pidfd_open
    // The child has not been reaped yet, so its id cannot have been reused. On failure this gives
    // -1, and wait falls back to looking at intervals.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// A child whose owner has gone is reaped once it ends on its own.
void reapLater(int pid)
{
    // The thread captures only the id, because the owning object is being destroyed.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

sOSChildProcess::~sOSChildProcess()
{
    if (started() && !reaped_ && !tryReap())
        reapLater(pid_);
    if (pidHandle_ >= 0)
        ::close(pidHandle_);
}

int sOSChildProcess::spawn(const sOSSpawnRequest& request)
{
    // One object stands for one child; a second start would lose the first one's id and pidfd.
    if (started())
        return EBUSY;
    // A NUL inside a string would silently cut it short when passed as a C string, so such text is
    // rejected.
    if (request.program.empty() || holdsNul(request.program) || holdsNul(request.workingDirectory))
        return EINVAL;
    for (const auto& argument : request.arguments) {
        if (holdsNul(argument))
            return EINVAL;
    }
    std::string path = request.program;
    // The child changes directory before it executes the program, so a relative path is fixed to
    // this process's directory first. PATH is not searched.
    if (path.front() != '/') {
        std::string current;
        if (!sOSFileSystem::currentDirectory(current))
            return errno != 0 ? errno : ENOENT;
        path = current + "/" + path;
    }

    sSpawnSetup setup;
    if (int rc = setUpStreams(request, setup))
        return rc;
    if (request.detached && request.standardInput < 0) {
        if (int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0))
            return rc;
    }
    if (!request.workingDirectory.empty()) {
        if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingDirectory.c_str()))
            return rc;
    }
    // Close-on-exec covers our own handles; this also covers any that a library opened without it.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3))
        return rc;
    if (int rc = setUpAttributes(setup, request.detached))
        return rc;

    // The copy supplies the program name as argument zero when the caller gave no arguments, and
    // it keeps the strings alive for argv.
    std::vector<std::string> arguments = request.arguments;
    if (arguments.empty())
        arguments.push_back(request.program);
    std::vector<char*> argv = pointersTo(arguments);
    // The child gets exactly these entries; an empty list means an empty environment, not this
    // process's own.
    std::vector<char*> envp = pointersTo(request.environment);
    pid_t pid = -1;
    if (int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data()))
        return rc;
    // Set only after success, so a failed start leaves the object ready for another attempt.
    pid_ = pid;
    reaped_ = false;
    pidHandle_ = openPidHandle(pid);
    return 0;
}

bool sOSChildProcess::tryReap()
{
    if (reaped_)
        return true;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, for example because it was reaped
        // elsewhere; that counts as ended too. A result of 0 means it is still running.
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            reaped_ = true;
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

sOSChildProcess::eWait sOSChildProcess::wait(long long timeoutMillis, std::span<const int> readHandles,
                                             int writeHandle)
{
    using clock = std::chrono::steady_clock;
    if (!started())
        return eWait::failed;
    // Negative timeouts count as 0 here and do not mean waiting without limit.
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMillis, 0LL));
    std::vector<pollfd> fds;
    for (;;) {
        if (tryReap())
            return eWait::ended;
        // Rounds down to whole milliseconds, so less than one left counts as timed out. The child
        // was checked just before, so its end wins over the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return eWait::timedOut;

        fds.clear();
        for (int fd : readHandles)
            fds.push_back({fd, POLLIN, 0});
        if (writeHandle >= 0)
            fds.push_back({writeHandle, POLLOUT, 0});
        // Handles before this index are the caller's streams; the pidfd comes after them and must
        // not count as a ready stream.
        const std::size_t streams = fds.size();
        if (pidHandle_ >= 0)
            fds.push_back({pidHandle_, POLLIN, 0});
        // With a pidfd, poll wakes when the child ends and can sleep for the whole time left.
        // Without one, 25 ms are spent in slices of about 10, 10 and 5, with a look at the child
        // between them.
        const long long slice = pidHandle_ >= 0 ? left : std::min<long long>(left, kLookIntervalMillis);
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(slice, 0x7fffffff)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return eWait::failed;
        }
        const bool streamReady =
            std::any_of(fds.begin(), fds.begin() + static_cast<std::ptrdiff_t>(streams),
                        [](const pollfd& p) { return p.revents != 0; });
        // Hang-ups and errors count as ready too, so the caller's next read or write finds them.
        // If the child has ended as well, ended is returned and the pipes may still hold unread
        // data. When only the pidfd woke poll, the loop goes round and reaps.
        if (streamReady)
            return tryReap() ? eWait::ended : eWait::ready;
    }
}

bool sOSChildProcess::killGroup()
{
    // After reaping, the id could name a stranger's group, so nothing is sent.
    if (!started() || reaped_)
        return true;
    // The child leads its own group, so its id names the group.
    return ::killpg(pid_, SIGKILL) == 0 || errno == ESRCH;
}
