#pragma once

#include <atomic>
#include <functional>
#include <thread>

// The signals that stand in for console events and service controls.
enum class eOSSignal {
    interrupt,  // SIGINT: Ctrl+C
    quit,       // SIGQUIT: Ctrl+Break
    hangUp,     // SIGHUP: the console closed, or the service's restart control
    terminate,  // SIGTERM: system shut-down, or the service's stop control
    control,    // SIGRTMIN with a value: any other service control code
};

// Blocks SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1 and the real-time signals in
// the calling thread, and ignores SIGPIPE. main calls it before any thread
// starts, so every thread inherits the mask and only the watcher takes them.
void osBlockControlSignals();

// Gives the control signals back their default actions, for a program that
// runs no server and waits without a watcher (so Ctrl+C still ends it).
void osUnblockControlSignals();

// One thread that takes the blocked signals with sigwaitinfo and calls the
// handler on that thread, one signal at a time. value is the number a
// real-time signal carried (0 for the others).
class sOSSignalWatcher {
public:
    using Handler = std::function<void(eOSSignal signal, int value)>;

    sOSSignalWatcher() = default;
    ~sOSSignalWatcher();
    sOSSignalWatcher(const sOSSignalWatcher&) = delete;
    sOSSignalWatcher& operator=(const sOSSignalWatcher&) = delete;

    // False when the thread cannot be made or the watcher already runs.
    bool start(Handler handler);
    // Ends the thread and waits for it (a handler call in progress finishes first).
    void stop();

private:
    void watch();

    Handler handler_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// Sends the service control signals to a process: 0, or the system's error number.
int osSendSignal(int processId, eOSSignal signal, int value);
