/*
 * Checks the monitor when the server runs as a system service: its state comes from a fake service
 * manager, whose state and accepts fields the tests set and whose calls it records. The registry
 * flag must be written before the first tick, which reads it and so selects service mode.
 * Installing and removing the service run the stub as a set-up program and report the outcome in a
 * message. Removal also brings the application back to process mode and its own status block.
 */
#include "tests/monitor/monitor_fixture.h"

namespace {

using MonitorServiceControlTest = MonitorTest;

TEST_F(MonitorServiceControlTest, ServiceStatesGiveTheTrayStateAndTheTimerPeriod)
{
    registerRoot();
    setDword(regValueRunAsService, 1);
    sMonMonitorWindow window(ui, program());
    ASSERT_TRUE(window.initInstance());
    struct Case {
        std::uint32_t serviceState;
        bool accepts;
        emondisplaystate shown;
        bool running;
        int period;
    };
    // A service in transition or paused is looked at again after 1000 ms, a settled one after
    // 6000, an unknown or failing one after 2000. Whatever is not plainly stopped counts as
    // running, even when the query is refused.
    const Case cases[] = {
        {osServiceStopped, true, dsNotRunning, false, 6000},
        {osServiceRunning, true, dsRunning, true, 6000},
        {osServiceStopPending, true, dsBusy, true, 1000},
        {osServicePaused, true, dsBusy, true, 1000},
        {osServiceStartPending, true, dsStarting, true, 1000},
        {osServiceContinuePending, true, dsStarting, true, 1000},
        {osServicePausePending, true, dsStarting, true, 1000},
        {99, true, dsUnknown, true, 2000},
        {osServiceRunning, false, dsError, true, 2000},
    };
    // Advancing by the period the case before has set fires the timer once per case. After the
    // stop-pending case, for example, the timer stands at 1000, so the next case waits 1000.
    long long waited = monFirstTimerMillis;
    for (const Case& c : cases) {
        services->state = c.serviceState;
        services->accepts = c.accepts;
        ui.advance(waited);
        EXPECT_EQ(app->displayState(), c.shown) << c.serviceState;
        EXPECT_EQ(app->serverRunning(), c.running) << c.serviceState;
        EXPECT_EQ(ui.effects.back(), "timer set 1 " + std::to_string(c.period)) << c.serviceState;
        waited = c.period;
    }
    // The status block is left alone in service mode.
    EXPECT_FALSE(app->statusBlock().isCreator());
}

TEST_F(MonitorServiceControlTest, StartStopAndRestartGoToTheServiceManager)
{
    registerRoot();
    setDword(regValueRunAsService, 1);
    ASSERT_TRUE(app->firstTickSetup());
    services->state = osServiceStopped;
    app->computeDisplayState();
    app->startServer();
    services->state = osServiceRunning;
    app->restartServer();  // not yet known to run
    app->computeDisplayState();
    app->restartServer();
    EXPECT_EQ(app->displayState(), dsStarting);
    services->state = osServicePaused;
    app->stopServer();  // busy: nothing
    services->state = osServiceRunning;
    app->stopServer();
    // The first tick makes no call. startServer and restartServer go by the state found last, so
    // the early restart leaves no entry. stopServer queries first: the paused service gives a lone
    // query, the running one a query followed by control 1.
    const std::vector<std::string> expected = {
        "query LunaweirWebServer", "start LunaweirWebServer",       "query LunaweirWebServer",
        "control LunaweirWebServer 140", "query LunaweirWebServer", "query LunaweirWebServer",
        "control LunaweirWebServer 1",
    };
    EXPECT_EQ(services->calls, expected);
    EXPECT_FALSE(app->startedByMonitor());

    // A refused start shows the error.
    services->state = osServiceStopped;
    services->accepts = true;
    // The stopped state has to be known while queries still succeed; only then is the manager made
    // to refuse, so that it is the start itself that fails.
    app->computeDisplayState();
    services->accepts = false;
    app->startServer();
    EXPECT_EQ(app->displayState(), dsError);
}

// The registry asks for service mode on a platform without services. The state is then unknown and
// a start ends in the error state, and the manager gets neither a query nor a start.
TEST_F(MonitorServiceControlTest, OutsideTheServiceFamilyNothingReachesTheManager)
{
    makeApplication(1);
    registerRoot();
    setDword(regValueRunAsService, 1);
    app->firstTickSetup();
    EXPECT_EQ(app->computeDisplayState(), dsUnknown);
    EXPECT_FALSE(app->startService());
    app->startServer();
    EXPECT_EQ(app->displayState(), dsError);
    EXPECT_TRUE(services->calls.empty());
}

TEST_F(MonitorServiceControlTest, InstallAndRemovalReportTheirOutcome)
{
    struct Case {
        bool install;
        bool setupFails;
        bool serverMissing;
        const char* message;
        bool serviceStarted;
    };
    const Case cases[] = {
        {true, false, false, "message information LW Web Server: Installation of system service completed", true},
        {true, true, false, "message error LW Web Server: An error occured installing the system service", false},
        {true, false, true, "message error LW Web Server: An error occured installing the system service", false},
        {false, false, false, "message information LW Web Server: Un-installation of system service completed",
         false},
        {false, true, false, "message error LW Web Server: An error occured un-installing the system service",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A file left by an earlier case would make the stub's set-up fail here as well.
        std::filesystem::remove(root + "/bin/setup-fails");
        if (c.setupFails)
            writeFile(root + "/bin/setup-fails", "");
        makeApplication(osPlatformWithServices);
        registerRoot();
        // Each case begins in the opposite mode: 0 before an installation, 1 before a removal.
        setDword(regValueRunAsService, c.install ? 0 : 1);
        ASSERT_TRUE(app->firstTickSetup());
        // Moved away only after the first tick, which has to succeed with the files in place, so
        // that just the set-up run misses its program.
        if (c.serverMissing)
            std::filesystem::rename(root + "/bin/lwwserv", root + "/bin/lwwserv.away");
        ui.effects.clear();
        if (c.install)
            app->installService();
        else
            app->uninstallService();
        // Calling back() on an empty vector is undefined, so the test has to stop here if no
        // message came.
        ASSERT_FALSE(ui.effects.empty());
        EXPECT_EQ(ui.effects.back(), c.message);
        // Only a successful installation goes on to start the service; the empty check keeps
        // back() from being called when the manager was never asked.
        EXPECT_EQ(!services->calls.empty() && services->calls.back() == "start LunaweirWebServer", c.serviceStarted);
        if (!c.install) {
            // Process mode now, whatever the outcome.
            EXPECT_EQ(app->displayState(), dsNotRunning);
            EXPECT_TRUE(app->settingsDirty());
            EXPECT_TRUE(app->statusBlock().isCreator());
        }
        // The busy mark has to be gone after failures too, not just after success.
        EXPECT_FALSE(app->busy());
        if (c.serverMissing)
            std::filesystem::rename(root + "/bin/lwwserv.away", root + "/bin/lwwserv");
        // Closes the block a removal has created, so that the next case's application does not
        // meet it still open.
        app->statusBlock().close();
    }
}

}  // namespace
