/*
 * Starts a server process for each test, drives it by signals or through its status block, and
 * judges the outcome from outside by log lines, exit codes and answers fetched with curl. Signals
 * and requests take effect in another process at its own pace, so the tests wait for the log line
 * or request state before they go on. The restart tests keep one MonitorSide open across the
 * restart and change a file beforehand, so the answers tell a new start from a server that merely
 * went on running.
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/monitor_side.h"

namespace {

using ServerControlTest = ServerTest;

const std::string kSystemLog = "logs/system.log";

TEST_F(ServerControlTest, StopSignalsEndTheServerCleanly)
{
    for (int signalNumber : {SIGTERM, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        ASSERT_TRUE(startStandard());
        ASSERT_TRUE(server.waitForText(kSystemLog, "Service started {NOTICE} "));
        EXPECT_EQ(server.stop(signalNumber), 0);
        // The log is removed at the end of each round, so the wait for the start line and this
        // count of one concern the present run alone.
        EXPECT_EQ(countOf(server.systemLog(), "Service stopped {NOTICE} "), 1);
        ::unlink((server.root() + "/" + kSystemLog).c_str());
    }
}

TEST_F(ServerControlTest, InterruptPausesAndResumes)
{
    ASSERT_TRUE(startStandard());
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service started"));
    // The same signal toggles: the first SIGINT pauses, the next one resumes. The wait for the log
    // line between them matters, because a SIGINT sent while another is still pending merges with
    // it.
    ASSERT_TRUE(server.sendSignal(SIGINT));
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service Paused"));
    // Static files and programs are still served while paused.
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").status, 200);
    EXPECT_EQ(curlSite(kWwwHost, "/cgi-bin/echo.sh").status, 200);
    ASSERT_TRUE(server.sendSignal(SIGINT));
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service Restart"));
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").status, 200);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerControlTest, StatusBlockRestartReadsTheConfigurationAgain)
{
    ASSERT_TRUE(startStandard());
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service started"));
    MonitorSide monitor(server);
    ASSERT_TRUE(monitor.opened);
    EXPECT_EQ(monitor.state(), ssRunning);

    // The restart takes the file as it is then: the www site gets another root.
    server.writeFile("htdocs/www2/page.html", "<p>after the restart</p>\n");
    std::string config = server.writtenConfig();
    std::size_t at = config.find("DocumentRoot htdocs/www\n");
    ASSERT_NE(at, std::string::npos);
    // The 23 characters are "DocumentRoot htdocs/www" without the newline that was searched for;
    // it stays and ends the new line.
    config.replace(at, 23, "DocumentRoot htdocs/www2");
    server.writeFile("conf/lwws.conf", config, 0600);

    ASSERT_TRUE(monitor.ask(srRestart));
    EXPECT_TRUE(monitor.waitForRequest(srDone));
    // The first start's line is still in the log, so the wait must ask for two; asking for one
    // would succeed at once.
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service started", 2)) << server.systemLog();
    EXPECT_EQ(countOf(server.systemLog(), "Service stopped"), 1);
    EXPECT_TRUE(server.running());
    EXPECT_EQ(monitor.state(), ssRunning);
    CurlReply reply = curlSite(kWwwHost, "/page.html");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<p>after the restart</p>\n");

    // A stop request ends the program; the block, still held here, says stopped.
    ASSERT_TRUE(monitor.ask(srStop));
    int exitCode = -1;
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(20), exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(monitor.request(), srDone);
    EXPECT_EQ(monitor.state(), ssStopped);
    // One line comes from the restart, the other from this stop.
    EXPECT_EQ(countOf(server.systemLog(), "Service stopped"), 2);
}

TEST_F(ServerControlTest, ARestartStartsWithAnEmptyCacheAndCountersFromZero)
{
    // Cached files are not looked at again for a day: only an empty cache shows the change.
    ASSERT_TRUE(startStandard("FileStatusCheckDelay 86400\nLockOutAfterNumAuthFails 3\nLockOutForInterval 600\n"));
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service started"));
    MonitorSide monitor(server);
    ASSERT_TRUE(monitor.opened);
    const std::vector<std::string> wrongLogin = {"--basic", "-u", "editor:guess"};
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").body, "<p>www page</p>\n");
    server.writeFile("htdocs/www/page.html", "<p>changed page</p>\n");
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").body, "<p>www page</p>\n") << "not served from the cache";
    // One failed login short of the lock-out.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(curlSite(kWwwHost, "/private/secret.html", wrongLogin).status, 401);

    // The limit is 3 failures. Two before the restart and two after make 4, so a count carried
    // over would lock the client out.
    ASSERT_TRUE(monitor.ask(srRestart));
    EXPECT_TRUE(monitor.waitForRequest(srDone));
    ASSERT_TRUE(server.waitForText(kSystemLog, "Service started", 2)) << server.systemLog();

    EXPECT_EQ(curlSite(kWwwHost, "/page.html").body, "<p>changed page</p>\n");
    // Counted from zero again: two more failures do not lock the client out.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(curlSite(kWwwHost, "/private/secret.html", wrongLogin).status, 401) << "attempt " << attempt;
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").status, 200);
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
