/*
 * Checks that SIGTERM ends the server quickly even when something could hold it up: open
 * connections that send nothing more, or a CGI program that is still running. Each test first
 * brings the server into that state and makes sure of it, then stops it through stopsCleanly, and
 * last looks at what is left, either the client sockets or the processes of the program's group.
 */
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"
#include "tests/foundation/process_stat.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ServerStopTest = ServerTest;

const char* kKeepAlive = "Connection: Keep-Alive\r\n";

// Processes of the group that still run; zombies have ended.
int liveMembersOf(long group)
{
    int live = 0;
    std::error_code error;
    // With an error code given, a /proc that cannot be opened yields an empty walk and a count of
    // 0 instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        ProcessStat stat;
        // Only names made of digits are processes, and std::stol would throw on a name such as
        // "self". A process can end between the listing and the read; it is then not counted.
        if (name.find_first_not_of("0123456789") == std::string::npos && readProcessStat(std::stol(name), stat) &&
            stat.group == group && stat.state != 'Z')
            ++live;
    }
    return live;
}

// Sends SIGTERM; the time until the program has ended with exit code 0.
::testing::AssertionResult stopsCleanly(LwwsServer& server, std::chrono::milliseconds limit)
{
    const auto begin = Clock::now();
    // The limit is handed to stop; the measured time is not compared with it and only goes into
    // the messages.
    const int code = server.stop(SIGTERM, limit);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    if (code != 0)
        return ::testing::AssertionFailure() << "exit code " << code << " after " << took.count() << " ms";
    if (countOf(server.systemLog(), "Service stopped {NOTICE} ") != 1)
        return ::testing::AssertionFailure() << "no \"Service stopped\" line";
    return ::testing::AssertionSuccess() << took.count() << " ms";
}

TEST_F(ServerStopTest, StopWhileConnectionsAreIdleEndsThemPromptly)
{
    ASSERT_TRUE(startStandard());
    ASSERT_TRUE(server.waitForText("logs/system.log", "Service started"));
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    // Kept open after an answer, silent since the accept, and halfway through a head.
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(clients.back()->send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
        HttpReply reply;
        ASSERT_TRUE(clients.back()->readReply(reply));
    }
    // This client connects and never sends. The vector keeps the five sockets open until after the
    // stop, so none of them is idle because the client left.
    clients.push_back(std::make_unique<RawHttpClient>(server.port()));
    clients.push_back(std::make_unique<RawHttpClient>(server.port()));
    ASSERT_TRUE(clients.back()->send("GET /page.html HTTP/1.1\r\nHost: "));
    EXPECT_TRUE(stopsCleanly(server, 3s));
    for (auto& client : clients)
        EXPECT_TRUE(client->closedByServer(1s));
}

TEST_F(ServerStopTest, StopWhileAProgramRunsEndsItAndWhatItStarted)
{
    ASSERT_TRUE(startStandard("CGITimeOut 60\n"));
    const std::string pids = server.root() + "/pids";
    // The script writes both process ids to a second name and renames it, so the test never reads
    // a half-written file. It prints "late" only after its 30 second sleep, and the CGI limit is
    // 60 seconds, so neither ends the program within the 4 seconds allowed for the stop.
    server.writeFile("cgi-bin/forever.sh",
                     "#!/bin/sh\nsleep 30 &\necho \"$$ $!\" > '" + pids + ".new'\nmv '" + pids + ".new' '" + pids +
                         "'\nwait\nprintf 'Content-Type: text/plain\\n\\nlate'\n",
                     0755);
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send(httpRequest("GET", "/cgi-bin/forever.sh", wwwHost())));
    server.waitForFile("pids");
    std::string program, grandchild;
    std::ifstream(pids) >> program >> grandchild;
    ProcessStat stat;
    ASSERT_TRUE(!program.empty() && readProcessStat(std::stol(program), stat)) << "the program did not start";
    const long group = stat.group;
    // The group must differ from the test's own, or the counts would include the test and the
    // killpg at the end would hit it.
    ASSERT_NE(group, static_cast<long>(::getpgrp())) << "the program has no process group of its own";
    // The two are the shell and its background sleep.
    ASSERT_EQ(liveMembersOf(group), 2);

    EXPECT_TRUE(stopsCleanly(server, 4s));
    std::string answer;
    EXPECT_TRUE(client.closedByServer(answer, 1s));
    EXPECT_EQ(answer.find("late"), std::string::npos);
    // Killed processes may take a moment to disappear after the server has ended, so the count is
    // polled for up to 2 seconds.
    const auto gone = Clock::now() + 2s;
    while (liveMembersOf(group) > 0 && Clock::now() < gone)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(liveMembersOf(group), 0);
    // A test that failed must not leave them running.
    if (liveMembersOf(group) > 0)
        ::killpg(static_cast<pid_t>(group), SIGKILL);
}

}  // namespace
