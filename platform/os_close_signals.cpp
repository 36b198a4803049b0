/*
 * Blocks the closing signals and reads them from a signalfd instead. The mask goes first, since a
 * signal that is not blocked would still take its usual action.
 */
#include "platform/os_close_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

sOSCloseSignals::sOSCloseSignals()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    masked_ = ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_) == 0;
    if (masked_)
        fd_ = ::signalfd(-1, &blocked, SFD_CLOEXEC | SFD_NONBLOCK);
}

sOSCloseSignals::~sOSCloseSignals()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (masked_)
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool sOSCloseSignals::take()
{
    bool came = false;
    signalfd_siginfo information {};
    // The descriptor does not block, so the loop ends once no signal is waiting.
    while (fd_ >= 0 && ::read(fd_, &information, sizeof information) == static_cast<ssize_t>(sizeof information))
        came = true;
    return came;
}
