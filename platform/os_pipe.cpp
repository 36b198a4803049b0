/*
 * Wraps both ends of an anonymous pipe and turns the outcome of each read or write into a small
 * result code. An end is made non-blocking just before its first transfer here, and a flag per end
 * remembers that until the end is closed. Writes run under a guard that keeps SIGPIPE from
 * reaching the process, so a vanished reader shows up only as a result.
 */
#include "platform/os_pipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void closeHandle(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The mode belongs to the open pipe end, not to the descriptor number, so duplicates of fd turn
// non-blocking too. done is set only on success, so a failed switch is tried again on the next
// call.
bool makeNonBlocking(int fd, bool& done)
{
    if (done)
        return true;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    done = true;
    return true;
}

// A write to a pipe without a reader raises SIGPIPE, which would end a process
// that has not ignored it. Block it on this thread for the write and take back a
// SIGPIPE that the write itself raised.
class sSigPipeGuard {
public:
    sSigPipeGuard()
    {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to somebody else; the destructor must leave
        // it pending.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~sSigPipeGuard()
    {
        if (raised_ && !wasPending_) {
            const timespec noWait{};
            // The signal has to be consumed while still blocked; restoring the old mask first
            // would deliver it. The zero timeout keeps this from waiting if there is none to take.
            while (sigtimedwait(&pipeOnly_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    sSigPipeGuard(const sSigPipeGuard&) = delete;
    sSigPipeGuard& operator=(const sSigPipeGuard&) = delete;
    void raised() { raised_ = true; }

private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
    bool wasPending_ = false;
    bool raised_ = false;
};

}  // namespace

sOSPipe::~sOSPipe()
{
    close();
}

bool sOSPipe::create(std::uint32_t bufferSize)
{
    close();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_ = fds[0];
    write_ = fds[1];
    // A size the system will not give is no reason to fail: the pipe still works.
    if (bufferSize > 0)
        ::fcntl(write_, F_SETPIPE_SZ, static_cast<int>(bufferSize > 0x7fffffffu ? 0x7fffffffu : bufferSize));
    return true;
}

void sOSPipe::closeRead()
{
    closeHandle(read_);
    // A later create brings a new pipe that starts out blocking, so the flag must not outlive the
    // end.
    readNonBlocking_ = false;
}

void sOSPipe::closeWrite()
{
    closeHandle(write_);
    writeNonBlocking_ = false;
}

void sOSPipe::close()
{
    closeRead();
    closeWrite();
}

long long sOSPipe::waiting() const
{
    int count = 0;
    if (read_ < 0 || ::ioctl(read_, FIONREAD, &count) != 0)
        return -1;
    return count;
}

sOSPipe::eIo sOSPipe::readSome(char* data, std::size_t size, std::size_t& count)
{
    count = 0;
    if (read_ < 0 || !makeNonBlocking(read_, readNonBlocking_))
        return eIo::failed;
    for (;;) {
        const ssize_t n = ::read(read_, data, size);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return eIo::done;
        }
        // A read of zero bytes also returns 0, so size must be above zero for this to mean that
        // the writers have gone.
        if (n == 0)
            return eIo::endOfData;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? eIo::wouldBlock : eIo::failed;
    }
}

sOSPipe::eIo sOSPipe::writeSome(const char* data, std::size_t size, std::size_t& count)
{
    count = 0;
    if (write_ < 0 || !makeNonBlocking(write_, writeNonBlocking_))
        return eIo::failed;
    // Lives until the function returns; each result is worked out from errno before the guard's
    // destructor makes calls that may change it.
    sSigPipeGuard guard;
    for (;;) {
        const ssize_t n = ::write(write_, data, size);
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return eIo::done;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE) {
            guard.raised();
            return eIo::peerGone;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? eIo::wouldBlock : eIo::failed;
    }
}
