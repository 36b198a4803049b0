#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/child_process.h"

// The real lwwserv on a temporary server root. The configuration text names
// @ROOT@ (the server root), @PORT@ and @ADMIN_PORT@ (two free loopback ports
// chosen at each start); the server runs in console mode with its own
// registry, service and runtime folders, and is killed when the object goes.
class LwwsServer {
public:
    LwwsServer();
    ~LwwsServer();
    LwwsServer(const LwwsServer&) = delete;
    LwwsServer& operator=(const LwwsServer&) = delete;

    const std::string& root() const { return root_; }
    const std::string& runtimeDir() const { return runtimeDir_; }
    const std::string& registryDir() const { return registryDir_; }
    const std::string& serviceDir() const { return serviceDir_; }
    // Below the server root; folders are made as needed.
    void writeFile(const std::string& relativePath, const std::string& content, int mode = 0644) const;
    std::string readFile(const std::string& relativePath) const;
    bool exists(const std::string& relativePath) const;
    // Waits until the file below the root exists.
    bool waitForFile(const std::string& relativePath,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    void setConfig(std::string text) { config_ = std::move(text); }
    // The file below the root that "-f" names; the configuration text is still
    // written to conf/lwws.conf.
    void setConfigFile(std::string relativePath) { configFile_ = std::move(relativePath); }
    std::string configPath() const { return root_ + "/" + configFile_; }
    // The configuration file as written at the last start (placeholders replaced).
    std::string writtenConfig() const { return readFile("conf/lwws.conf"); }
    // Writes the configuration again with the current ports (for a restart).
    void rewriteConfig() const;
    // Picks the ports and writes the configuration, for a server that another program starts.
    void preparePorts();

    // Starts lwwserv -c -f <the configuration file> and waits until it listens
    // on each port the configuration names; a port another program took
    // meanwhile makes it try again with new ports.
    ::testing::AssertionResult start();
    // Starts it and waits for it to end on its own: its exit code, -1 when it
    // still runs at the limit (it is then killed).
    int runToExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends the signal and waits for the end: the exit code, -1 when it does not end in time.
    int stop(int signalNumber = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool sendSignal(int signalNumber) const { return program_.sendSignal(signalNumber); }
    bool waitExit(std::chrono::milliseconds limit, int& exitCode) { return program_.waitExit(limit, exitCode); }
    bool running() { return program_.running(); }
    // The server's process id, for looking at it in /proc.
    int pid() const { return program_.pid(); }

    int port() const { return port_; }
    int adminPort() const { return adminPort_; }

    std::string systemLog() const { return readFile("logs/system.log"); }
    std::string consoleOutput() const;
    // What the last start wrote to standard output and to standard error.
    std::string lastStandardOutput() const;
    std::string lastStandardError() const;
    // Waits until the text is found count times in the file below the root.
    bool waitForText(const std::string& relativePath, const std::string& text, int count = 1,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // What a failed test needs to see: the console output and the system log.
    std::string diagnostics() const;

private:
    bool launch();
    // Some program listens on the port; with byThisServer, this server's own process.
    bool listensOn(int port, bool byThisServer = false) const;

    std::string base_;
    std::string root_;
    std::string registryDir_;
    std::string serviceDir_;
    std::string runtimeDir_;
    std::string config_;
    std::string configFile_ = "conf/lwws.conf";
    // Where the last start's output begins in the console files.
    std::size_t outStart_ = 0;
    std::size_t errStart_ = 0;
    int port_ = 0;
    int adminPort_ = 0;
    SpawnedProgram program_;
};

// Occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);
