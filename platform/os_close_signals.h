#pragma once

#include <csignal>

// The signals that ask the monitor to close (SIGTERM, SIGINT, SIGHUP), blocked
// for as long as the object lives and taken on a descriptor of their own, so a
// message loop sees them as input. Made before any other thread starts, so that
// no thread takes them with their default action.
class sOSCloseSignals {
public:
    sOSCloseSignals();
    ~sOSCloseSignals();  // closes the descriptor and restores the signal mask
    sOSCloseSignals(const sOSCloseSignals&) = delete;
    sOSCloseSignals& operator=(const sOSCloseSignals&) = delete;

    // Readable when a signal has come; -1 when it could not be made.
    int handle() const { return fd_; }
    // Reads away the signals that came; true when there was one.
    bool take();

private:
    int fd_ = -1;
    sigset_t previous_ {};
    bool masked_ = false;
};
