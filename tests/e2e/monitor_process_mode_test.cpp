/*
 * Tests the monitor when it runs the server as an ordinary process, not as a service. The tests
 * set registry values first, start the monitor, send it menu commands as text lines, and then
 * compare three views: the tray lines it prints, the server processes found in /proc, and the
 * server's system log. Since output only grows, a test that expects a state for the second time
 * takes a mark before the command and searches from there.
 */
#include "tests/e2e/monitor_fixture.h"

namespace {

using MonitorProcessModeTest = MonitorE2ETest;

TEST_F(MonitorProcessModeTest, StartRestartStopAndStartAgainWithTheLinks)
{
    setStartOnMonitor(true);
    ASSERT_TRUE(startMonitor(monitor));
    ASSERT_GE(monitor.waitForLine(kTrayRunning), 0);
    // Until the server writes its state the monitor's own block reads unknown:
    // shown at the first tick unless the server was quicker still.
    std::vector<std::string> tray = monitor.trayLines();
    // Two lines mean the server was running before the first tick; the skipped error line is put
    // in so that one comparison fits both cases.
    if (tray.size() == 2)
        tray.insert(tray.begin() + 1, "tray modify 254 LWWS Server - Error");
    EXPECT_EQ(tray,
              (std::vector<std::string>{"tray add 250 wlwmon", "tray modify 254 LWWS Server - Error", kTrayRunning}));
    const std::vector<int> first = serverPidsFor(configPath());
    ASSERT_EQ(first.size(), 1u);

    monitor.send("command 106");
    monitor.send("command 107");
    EXPECT_GE(monitor.waitForLine("open " + adminUrl()), 0);
    EXPECT_GE(monitor.waitForLine("open " + adminUrl() + "index.wlw?selop=statistics"), 0);
    // Each opener runs on its own, so their lines come in either order.
    EXPECT_TRUE(eventually([&] {
        const std::string text = opened();
        // The expected size is two URLs plus 28: 26 characters for "index.wlw?selop=statistics"
        // and two newlines. Together with the two counts it rules out any further opening.
        return text.size() == 2 * adminUrl().size() + 28 && countOf(text, adminUrl() + "\n") == 1 &&
               countOf(text, adminUrl() + "index.wlw?selop=statistics\n") == 1;
    })) << opened();

    // Restart runs a new pass in the same process and ends at running again.
    monitor.send("command 110");
    ASSERT_TRUE(server.waitForText("logs/system.log", "Service started", 2, std::chrono::seconds(20)));
    // Only a tick after the restart shows a settled state, so the wait starts at the current end
    // of the output.
    ASSERT_GE(monitor.waitForTick(lineCount()), 0);
    EXPECT_EQ(monitor.trayLines().back(), kTrayRunning);
    // The same process id as before shows that the restart did not replace the process.
    EXPECT_EQ(serverPidsFor(configPath()), first);

    // Running was already printed earlier, and the start below must produce it anew, so marks are
    // taken before both commands.
    int mark = lineCount();
    monitor.send("command 109");
    ASSERT_GE(monitor.waitForLine(kTrayNotRunning, mark), 0);
    EXPECT_TRUE(eventually([&] { return serverPidsFor(configPath()).empty(); }));

    mark = lineCount();
    monitor.send("command 108");
    ASSERT_GE(monitor.waitForLine(kTrayRunning, mark), 0);
    EXPECT_EQ(serverPidsFor(configPath()).size(), 1u);
}

TEST_F(MonitorProcessModeTest, AKilledServerShowsNotRunningAndStartIsEnabled)
{
    setStartOnMonitor(true);
    ASSERT_TRUE(startMonitor(monitor));
    ASSERT_GE(monitor.waitForLine(kTrayRunning), 0);
    const std::vector<int> pids = serverPidsFor(configPath());
    ASSERT_EQ(pids.size(), 1u);
    // SIGKILL gives the server no chance to report its end, so the monitor has to notice it by
    // itself.
    ASSERT_EQ(::kill(pids.front(), SIGKILL), 0);
    const int at = monitor.waitForLine(kTrayNotRunning);
    ASSERT_GE(at, 0);
    monitor.send("tray rbutton");
    // Searching from the not running line leaves out any menu printed before the server was gone.
    EXPECT_GE(monitor.waitForLine("menu item 108 enabled unchecked &Start Server", at), 0);
    EXPECT_GE(monitor.waitForLine("menu item 109 disabled unchecked Sto&p Server", at), 0);
}

TEST_F(MonitorProcessModeTest, ClosingStopsTheServerItStartedAndSavesAFirstRun)
{
    // SetUp stored 0 here; without the value the monitor takes this as its first run.
    ASSERT_TRUE(sOSRegistry::deleteValue(lwwsRegistryKey, "firstTimeRun"));
    ASSERT_TRUE(startMonitor(monitor));  // start with the monitor is the default
    ASSERT_GE(monitor.waitForLine(kTrayRunning), 0);
    monitor.send("close");
    int code = -1;
    ASSERT_TRUE(monitor.waitExit(std::chrono::seconds(10), code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(eventually([&] { return serverPidsFor(configPath()).empty(); }));
    EXPECT_TRUE(server.waitForText("logs/system.log", "Service stopped"));
    // 9 is neither 0 nor 1, so the check below cannot pass on a value that was never read.
    std::uint32_t value = 9;
    EXPECT_TRUE(regReadDword(lwwsRegistryKey, value, "firstTimeRun"));
    EXPECT_EQ(value, 0u);
    std::ifstream entry(autostart + "/LWWebServer.desktop");
    std::ostringstream text;
    text << entry.rdbuf();
    // The autostart entry must name the very program under test, in quotes.
    EXPECT_NE(text.str().find("Exec=\"" + std::string(LWWS_MONITOR_PROGRAM) + "\""), std::string::npos) << text.str();
}

TEST_F(MonitorProcessModeTest, ClosingLeavesAServerItDidNotStart)
{
    // The server picks new ports at its start: none may come from the registry.
    ASSERT_TRUE(sOSRegistry::deleteValue(lwwsRegistryKey, regValueAdminSitePort));
    ASSERT_TRUE(server.start());
    setStartOnMonitor(true);
    ASSERT_TRUE(startMonitor(monitor));
    ASSERT_GE(monitor.waitForLine(kTrayRunning), 0);
    // The server was up before the monitor, so no error line may come between these two.
    EXPECT_EQ(monitor.trayLines(), (std::vector<std::string>{"tray add 250 wlwmon", kTrayRunning}));
    monitor.send("close");
    int code = -1;
    ASSERT_TRUE(monitor.waitExit(std::chrono::seconds(10), code));
    EXPECT_EQ(code, 0);
    // A stop sent by mistake needs time to take effect; checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.running());
    EXPECT_EQ(countOf(server.systemLog(), "Service stopped"), 0);
}

TEST_F(MonitorProcessModeTest, ASecondMonitorEndsWithZeroAndNoTrayLine)
{
    setStartOnMonitor(false);
    ASSERT_TRUE(startMonitor(monitor));
    ASSERT_GE(monitor.waitForLine(kTrayNotRunning), 0);
    MonitorProcess second;
    // The second monitor writes to its own file, since shared output would mix the tray lines of
    // both.
    ASSERT_TRUE(startMonitor(second, "second.out"));
    int code = -1;
    ASSERT_TRUE(second.waitExit(std::chrono::seconds(10), code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(second.trayLines().empty());
    // The first one goes on.
    monitor.send("tray dblclick");
    EXPECT_GE(monitor.waitForLine("about About LW Web Server"), 0);
}

}  // namespace
