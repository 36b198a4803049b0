/*
 * Turns blocked signals into ordinary calls on one watcher thread, and sends the same signals to
 * other processes. controlSignals gives the set that blocking, unblocking and waiting share, so
 * the three cannot drift apart. osSendSignal maps eOSSignal to signal numbers and watch maps them
 * back, so a new value needs a case in both.
 */
#include "platform/os_signals.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <system_error>

namespace {

sigset_t controlSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1}) {
        sigaddset(&set, s);
    }
    // With glibc these limits are run-time values, so they cannot stand in a constant list.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
        sigaddset(&set, s);
    }
    return set;
}

}  // namespace

void osBlockControlSignals()
{
    sigset_t set = controlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Unlike the mask, this setting holds for the whole process. sOSSocket::sendFile depends on
    // it, as sendfile has no flag against SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void osUnblockControlSignals()
{
    sigset_t set = controlSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

sOSSignalWatcher::~sOSSignalWatcher()
{
    stop();
}

bool sOSSignalWatcher::start(Handler handler)
{
    if (thread_.joinable()) {
        return false;
    }
    // Handler and flag are set before the thread exists, so it starts with both in place.
    // Resetting the flag lets the watcher start again after a stop.
    handler_ = std::move(handler);
    stopping_ = false;
    try {
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void sOSSignalWatcher::stop()
{
    if (!thread_.joinable()) {
        return;
    }
    // The flag must be set before the signal is sent; otherwise the watcher could wake, find it
    // false and wait again, and join would hang. stop must not be called from the handler, as a
    // thread cannot join itself.
    stopping_ = true;
    // SIGUSR1 is blocked everywhere, so it only wakes the watcher's wait.
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
}

void sOSSignalWatcher::watch()
{
    const sigset_t set = controlSignals();
    // The watcher must not lose signals to its own mask: they stay blocked here
    // too and are taken only through the wait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    while (!stopping_) {
        siginfo_t info{};
        const int s = sigwaitinfo(&set, &info);
        if (s < 0) {
            continue;  // EINTR
        }
        if (stopping_) {
            break;
        }
        if (!handler_) {
            continue;
        }
        switch (s) {
        case SIGINT:
            handler_(eOSSignal::interrupt, 0);
            break;
        case SIGQUIT:
            handler_(eOSSignal::quit, 0);
            break;
        case SIGHUP:
            handler_(eOSSignal::hangUp, 0);
            break;
        case SIGTERM:
            handler_(eOSSignal::terminate, 0);
            break;
        default:
            // A plain kill with SIGRTMIN carries no value and has another si_code, so it is
            // ignored.
            if (s == SIGRTMIN && info.si_code == SI_QUEUE) {
                handler_(eOSSignal::control, info.si_value.sival_int);
            }
            break;  // SIGUSR1 and other real-time signals carry nothing for us
        }
    }
}

int osSendSignal(int processId, eOSSignal signal, int value)
{
    if (processId <= 0) {
        return ESRCH;  // never a process group
    }
    int number = 0;
    switch (signal) {
    case eOSSignal::interrupt:
        number = SIGINT;
        break;
    case eOSSignal::quit:
        number = SIGQUIT;
        break;
    case eOSSignal::hangUp:
        number = SIGHUP;
        break;
    case eOSSignal::terminate:
        number = SIGTERM;
        break;
    case eOSSignal::control: {
        union sigval carried {};
        carried.sival_int = value;
        // Queued real-time signals are not merged, so two controls sent in quick succession both
        // arrive.
        return sigqueue(processId, SIGRTMIN, carried) == 0 ? 0 : errno;
    }
    }
    return ::kill(processId, number) == 0 ? 0 : errno;
}
