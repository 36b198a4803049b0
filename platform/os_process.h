#pragma once

#include <span>
#include <string>
#include <vector>

// What a child is started with. The program is run directly (no shell, no
// search of PATH); a relative program path is taken from our current directory,
// not from the child's working directory.
struct sOSSpawnRequest {
    std::string program;
    std::vector<std::string> arguments;    // the child's argv, argv[0] first
    std::vector<std::string> environment;  // NAME=VALUE entries, the child's whole environment
    std::string workingDirectory;          // empty: the child starts in ours
    int standardInput = -1;                // -1: the child shares ours
    int standardOutput = -1;
    int standardError = -1;
    // A session of its own (no controlling terminal) and, unless given, standard input from /dev/null.
    bool detached = false;
};

// One child process. It starts with no descriptor of ours but its three standard
// streams, a clean signal mask, default signal actions and a process group of
// its own, so that killGroup ends everything it started. Every child is reaped:
// by wait, or, when this object goes while the child still runs, by a waiter
// that reaps it once it ends on its own.
class sOSChildProcess {
public:
    enum class eWait { ended, ready, timedOut, failed };

    sOSChildProcess() = default;
    ~sOSChildProcess();
    sOSChildProcess(const sOSChildProcess&) = delete;
    sOSChildProcess& operator=(const sOSChildProcess&) = delete;

    // 0, or the system's error number.
    int spawn(const sOSSpawnRequest& request);

    bool started() const { return pid_ > 0; }
    bool ended() const { return reaped_; }
    int id() const { return pid_; }

    // Waits up to timeoutMillis (0: just looks) for the child to end (ended, the
    // child reaped), or for a read handle to have data or end, or the write
    // handle to take data or lose its reader (ready).
    eWait wait(long long timeoutMillis, std::span<const int> readHandles = {}, int writeHandle = -1);

    // Sends SIGKILL to the child's whole process group; true also when nothing is left to end.
    bool killGroup();

private:
    bool tryReap();

    int pid_ = -1;
    int pidHandle_ = -1;  // pidfd: readable once the child has ended
    bool reaped_ = false;
};
