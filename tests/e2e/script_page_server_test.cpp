#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/e2e/monitor_side.h"
#include "tests/e2e/script_page_fixture.h"

namespace {

using ScriptPageServerTest = ScriptPageTest;

constexpr const char* kLoopingPage = "<?lwl while (1) { $i = 1; } ?>";

TEST_F(ScriptPageServerTest, APausedServerRefusesScriptsButServesFiles)
{
    page("page.wlw", "<?lwl echo(\"live\"); ?>");
    page("static.html", "static");
    ASSERT_TRUE(startScripts());
    ASSERT_TRUE(server.sendSignal(SIGINT));
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Service Paused"));
    EXPECT_EQ(get("/page.wlw").status, 500);
    EXPECT_EQ(get("/static.html").status, 200);
    ASSERT_TRUE(server.sendSignal(SIGINT));
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Service Restart"));
    EXPECT_EQ(get("/page.wlw").body, "live");
}

TEST_F(ScriptPageServerTest, AStopEndsAPageThatLoops)
{
    for (bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "signal" : "status block");
        page("loop.wlw", kLoopingPage);
        ASSERT_TRUE(startScripts());
        CurlReply reply;
        std::thread client([&] { reply = get("/loop.wlw"); });
        // The page runs on its connection's thread until the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto before = std::chrono::steady_clock::now();
        if (bySignal) {
            EXPECT_EQ(server.stop(SIGTERM), 0);
        } else {
            MonitorSide monitor(server);
            ASSERT_TRUE(monitor.ask(srStop));
            int exitCode = -1;
            EXPECT_TRUE(server.waitExit(std::chrono::seconds(20), exitCode));
            EXPECT_EQ(exitCode, 0);
        }
        client.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
        // The interpreter's stop poll ends the run: its page carries the error,
        // or the connection closes before the page could be sent.
        if (reply.exitCode == 0) {
            EXPECT_NE(reply.body.find("Runtime Error"), std::string::npos) << reply.body;
        } else {
            EXPECT_EQ(reply.exitCode, 52) << reply.errorText;
        }
        server.writeFile("logs/system.log", "");
    }
}

TEST_F(ScriptPageServerTest, ABackgroundJobLogsItsStartAndEnd)
{
    page("auto.wlw", "<?lwl echo(1); ?>");
    page("broken.wlw", "<?lwl echo(; ?>");
    ASSERT_TRUE(startScripts("DocumentRoot htdocs\nAutoexecScript auto.wlw\n"));
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Script End ["));
    const std::string log = server.systemLog();
    const std::string path = server.root() + "/htdocs/auto.wlw";
    EXPECT_NE(log.find("] " + path + " OK {INFO}"), std::string::npos) << log;
    EXPECT_NE(log.find("] " + path + " Complete {INFO}"), std::string::npos) << log;
    EXPECT_EQ(countOf(log, "Script Run ["), 1);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ScriptPageServerTest, AutoexecWithoutDocumentRootWaitsForARestart)
{
    page("auto.wlw", "<?lwl echo(1); ?>");
    ASSERT_TRUE(startScripts("AutoexecScript auto.wlw\n"));
    page("probe.wlw", "<?lwl echo(2); ?>");
    EXPECT_EQ(get("/probe.wlw").body, "2");
    EXPECT_EQ(countOf(server.systemLog(), "Script Run ["), 0);

    MonitorSide monitor(server);
    ASSERT_TRUE(monitor.opened);
    ASSERT_TRUE(monitor.ask(srRestart));
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Service started", 2));
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Script End ["));
    EXPECT_NE(server.systemLog().find("] " + server.root() + "/htdocs/auto.wlw Complete"), std::string::npos)
        << server.systemLog();
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
