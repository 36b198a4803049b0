#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/foundation/temp_folder.h"

extern char** environ;

// The real lwwserv program, run as a child with its standard output and error
// in a file, so that tests read what it printed.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            waitExit(std::chrono::seconds(10));
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool start(const std::vector<std::string>& args, const std::string& outputPath)
    {
        output_ = outputPath;
        std::vector<std::string> argv = {LWWS_SERVER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0;
    }

    // The exit code, or -1 when the program did not end in time (or died of a signal).
    int waitExit(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exited_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }

    void signal(int number) { ::kill(pid_, number); }
    int pid() const { return pid_; }
    std::string output() const { return readText(output_); }

    static std::string readText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::string output_;
};

// Polls until the condition holds or the time runs out.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Signals reach the server asynchronously and some effects show only in the
// log: the action is repeated until its effect shows.
inline bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& effect, int tries = 5)
{
    for (int i = 0; i < tries; ++i) {
        action();
        if (eventually(effect, std::chrono::seconds(2)))
            return true;
    }
    return false;
}

inline size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A server root of its own (conf, logs, htdocs) and private stand-in folders
// for the registry, the service database and the named objects, which this
// process and every server it starts use.
class ServerRootFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : {"conf", "htdocs", "registry", "services", "runtime"})
            std::filesystem::create_directories(root.path() / dir);
        std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ::setenv("LWWS_REGISTRY_DIR", (root / "registry").c_str(), 1);
        ::setenv("LWWS_SERVICE_DIR", (root / "services").c_str(), 1);
        ::setenv("LWWS_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        writeConfig("");
    }

    // A configuration with one site, plus the lines given.
    void writeConfig(const std::string& extra)
    {
        root.writeFile("conf/lwws.conf", "ServerRoot " + root.text() + "\nLogLevel DEBUG\n" + extra +
                                             "<WEBSITE Main>\nBindAddress 127.0.0.1\nServerPort 0\nDocumentRoot htdocs\n</WEBSITE>\n");
    }
    std::string configPath() const { return root / "conf/lwws.conf"; }
    std::string log(const std::string& name = "system.log") const { return ServerProcess::readText(root / ("logs/" + name)); }
    bool logShows(const std::string& what, size_t times = 1, const std::string& name = "system.log") const
    {
        return eventually([&] { return countOf(log(name), what) >= times; });
    }

    // Starts a console server on the configuration and waits until it runs.
    void startConsole(ServerProcess& server)
    {
        ASSERT_TRUE(server.start({"-c", "-f", configPath()}, root / "out.txt"));
        ASSERT_TRUE(logShows("Service started")) << log();
    }

    TempFolder root;
};
