/*
 * Takes a system service through its whole life by monitor commands: install, start, restart and
 * removal. The order matters, as each step builds on the state the one before it left. Results are
 * checked in the monitor's messages and tray lines, in the registry and, at the end, by asking the
 * service manager directly.
 */
#include "tests/e2e/monitor_fixture.h"

namespace {

using MonitorServiceModeTest = MonitorE2ETest;

TEST_F(MonitorServiceModeTest, InstallStartRestartAndRemoveThroughTheServiceManager)
{
    // With no server started by the monitor, the running line further down can only follow from
    // the installation.
    setStartOnMonitor(false);
    ASSERT_TRUE(startMonitor(monitor));
    ASSERT_GE(monitor.waitForLine(kTrayNotRunning), 0);

    monitor.send("command 119");
    ASSERT_GE(monitor.waitForLine("message information LW Web Server: Installation of system service completed"), 0);
    std::uint32_t value = 9;
    EXPECT_TRUE(regReadDword(lwwsRegistryKey, value, regValueRunAsService));
    EXPECT_EQ(value, 1u);
    // Installed and started: the service manager now tells the state.
    const int installed = monitor.waitForLine(kTrayRunning);
    ASSERT_GE(installed, 0);
    ASSERT_TRUE(server.waitForText("logs/system.log", "Service started", 1, std::chrono::seconds(20)));
    monitor.send("tray rbutton");
    EXPECT_GE(monitor.waitForLine("menu item 120 enabled unchecked &Un-install System Service", installed), 0);

    // The control 140 restarts the server inside the service.
    monitor.send("command 110");
    EXPECT_TRUE(server.waitForText("logs/system.log", "Service started", 2, std::chrono::seconds(20)));

    monitor.send("command 120");
    ASSERT_GE(monitor.waitForLine("message information LW Web Server: Un-installation of system service completed"),
              0);
    EXPECT_TRUE(regReadDword(lwwsRegistryKey, value, regValueRunAsService));
    EXPECT_EQ(value, 0u);
    sOSServiceManager manager;
    ASSERT_EQ(manager.open(false), 0);
    // The manager itself opens, so a failure here means that the service is gone.
    EXPECT_NE(manager.openService(kService), 0);
    // The first not running line came before the installation; searching from installed demands a
    // new one.
    EXPECT_GE(monitor.waitForLine(kTrayNotRunning, installed), 0);
}

}  // namespace
