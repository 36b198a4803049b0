#pragma once

#include <chrono>
#include <string>
#include <vector>

// Child processes of the end-to-end tests: curl runs to its end with its
// output collected, the server runs in the background with its output in files.
// Every child dies with the test process (a crashed test leaves no server).

struct ProgramOutput {
    int exitCode = -1;  // 128 + the signal when a signal ended it; -1 when it could not run
    std::string out;
    std::string err;
};

// Runs the program (looked up in PATH) with the arguments, stdin given as
// text, and collects both output streams until it ends. A program still
// running after the limit is killed.
ProgramOutput runProgram(const std::vector<std::string>& argv, const std::string& stdinText = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

class SpawnedProgram {
public:
    SpawnedProgram() = default;
    ~SpawnedProgram();  // kills and reaps a program still running
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // argv[0] is a path; env replaces the environment; standard output and
    // error go to the two files (appended), standard input is /dev/null.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outFile, const std::string& errFile, const std::string& workDir);
    bool running();
    bool sendSignal(int signalNumber) const;
    // True once the program has ended within the limit, with its exit code
    // (128 + the signal when a signal ended it).
    bool waitExit(std::chrono::milliseconds limit, int& exitCode);
    int pid() const { return pid_; }

private:
    bool reap(bool block);

    int pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// The environment of this process without the variables whose names begin with prefix.
std::vector<std::string> environmentWithout(const std::string& prefix);

// For exec: the texts' pointers with the closing nullptr (the texts must outlive it).
std::vector<char*> pointers(std::vector<std::string>& texts);
// A wait status as an exit code: 128 + the signal when a signal ended it, else -1
// when it did not exit.
int exitCodeOf(int status);
