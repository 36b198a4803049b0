#pragma once

#include <chrono>
#include <string>
#include <vector>

// The real lwwsmon, headless: its standard input is a pipe the test writes
// lines into, its standard output and error go to a file (a server it starts
// writes there too), and it dies with the test process.
class MonitorProcess {
public:
    MonitorProcess() = default;
    ~MonitorProcess();  // kills and reaps a monitor still running
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    bool start(const std::vector<std::string>& env, const std::string& outFile);
    bool send(const std::string& line);
    // The output's lines so far.
    std::vector<std::string> lines() const;
    // Waits for a line equal to text at or after index from: its index, or -1.
    int waitForLine(const std::string& text, int from = 0,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Waits for the next "timer set" line after index from, so that one more tick has passed.
    int waitForTick(int from) const;
    bool waitExit(std::chrono::milliseconds limit, int& exitCode);
    // The tray lines ("tray ...") in order.
    std::vector<std::string> trayLines() const;
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int input_ = -1;
    bool ended_ = false;
    std::string outFile_;
};

// Process ids of the lwwserv programs that run on this configuration file.
std::vector<int> serverPidsFor(const std::string& configPath);
