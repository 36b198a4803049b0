/*
 * Checks how the application finds, starts, restarts, stops and watches the server in process
 * mode, where both sides talk through a shared status block. In some tests the test itself opens
 * the block and plays the server; in others the application launches the stub as a real process.
 * After firstTickSetup, requests go into the block and the stub answers by changing its state, at
 * its own pace, so those results are polled with eventually. computeDisplayState looks at the
 * server afresh, while displayState gives what was last set.
 */
#include "tests/monitor/monitor_fixture.h"

namespace {

using MonitorServerControlTest = MonitorTest;

TEST_F(MonitorServerControlTest, FirstTickFindsARunningServersBlockAndStartsNothing)
{
    registerRoot(true);
    // The block has to exist before the first tick: finding it is what keeps the application from
    // launching a server, although it was told to start one.
    sXPStatusBlock server;
    ASSERT_EQ(server.open(), rvOK);
    server.setState(ssRunning);
    ASSERT_EQ(server.write(false), rvOK);

    EXPECT_TRUE(app->firstTickSetup());
    EXPECT_TRUE(app->serverRunning());
    EXPECT_FALSE(app->startedByMonitor());
    EXPECT_EQ(app->displayState(), dsRunning);
    // The stub writes a report when it runs, so an empty report shows that no process was
    // launched.
    EXPECT_EQ(stubReport(), "");

    // The block's state and info flag decide what the tray shows.
    struct Case {
        eserverstate state;
        bool info;
        emondisplaystate shown;
    };
    // The info flag wins over unknown, running and busy, but not over stopped: a stopped server
    // shows as not running even with the flag set.
    const Case cases[] = {
        {ssUnknown, false, dsUnknown}, {ssStarting, false, dsStarting}, {ssRunning, false, dsRunning},
        {ssBusy, false, dsBusy},       {ssUnknown, true, dsInfo},       {ssRunning, true, dsInfo},
        {ssBusy, true, dsInfo},        {ssStopped, true, dsNotRunning}, {ssError, false, dsError},
    };
    for (const Case& c : cases) {
        // The lines are the state, the request, the info flag and an empty last one. Running with
        // the flag set gives "2\n0\nT\n\n" and has to show as dsInfo.
        const std::string text = std::to_string(c.state) + "\n0\n" + (c.info ? "T" : "F") + "\n\n";
        // The raw block under the same name allows any text to be written, without going through
        // the status block's own methods.
        sXPSharedTextBlock raw("LunaweirLWWSMMFile");
        ASSERT_TRUE(raw.openExisting());
        ASSERT_TRUE(raw.writeText(text));
        EXPECT_EQ(app->computeDisplayState(), c.shown) << c.state << " " << c.info;
    }
    // A server that stopped by itself still counts as running until asked to stop.
    EXPECT_TRUE(app->serverRunning());
}

TEST_F(MonitorServerControlTest, ABlockThatIsNoRegularFileIsNeverARunningServer)
{
    registerRoot(true);
    // A directory takes the block's place, so the block can be neither found nor created. Setup
    // then fails and no server is started, although starting was asked for.
    std::filesystem::create_directory(folder / "runtime/LunaweirLWWSMMFile");
    EXPECT_FALSE(app->firstTickSetup());
    EXPECT_FALSE(app->serverRunning());
    EXPECT_EQ(app->computeDisplayState(), dsNotRunning);
    EXPECT_EQ(stubReport(), "");
}

TEST_F(MonitorServerControlTest, MonitorStartsTheServerDetachedWithThreeArguments)
{
    // A blank in the root: the configuration path stays one argument.
    const std::string spaced = folder / "my root";
    std::filesystem::rename(root, spaced);
    // The expected configuration path below is built from root, so it has to follow the rename.
    root = spaced;
    registerRoot(true);
    EXPECT_TRUE(app->firstTickSetup());
    EXPECT_TRUE(app->serverRunning());
    EXPECT_TRUE(app->startedByMonitor());
    // The block is the monitor's own, its state line still empty: unknown.
    EXPECT_EQ(app->displayState(), dsStarting);
    ASSERT_TRUE(eventually([&] { return stubServing(); }));
    // The report opens with the process id, which differs from run to run, so the comparison
    // begins at the first "arg".
    EXPECT_EQ(stubReport().substr(stubReport().find("arg")),
              "arg -c\narg -f\narg " + root + "/conf/lwws.conf\nsession 1\nnull-input 1\n");
    EXPECT_TRUE(eventually([&] { return app->computeDisplayState() == dsRunning; }));
}

TEST_F(MonitorServerControlTest, StopRestartAndStartAgainInProcessMode)
{
    registerRoot(true);
    ASSERT_TRUE(app->firstTickSetup());
    ASSERT_TRUE(eventually([&] { return app->computeDisplayState() == dsRunning; }));
    // Kept to tell the second process from the first, whose report stays in place until the new
    // one overwrites it.
    const int first = stubPid();
    // A second handle on the same block lets the test see the requests the application writes and
    // the states the stub answers with.
    sXPStatusBlock peer;
    ASSERT_EQ(peer.open(), rvOK);

    app->restartServer();
    EXPECT_EQ(app->displayState(), dsStarting);
    // Written (the line was empty before), and perhaps already taken.
    EXPECT_EQ(peer.read(false), rvOK);
    EXPECT_TRUE(peer.request() == srRestart || peer.request() == srDone) << peer.request();
    EXPECT_TRUE(eventually([&] { return app->computeDisplayState() == dsRunning; }));

    app->stopServer();
    // stopServer counts the server as stopped as soon as it has asked, without waiting for the
    // stub, which is why the block's own state is polled further down.
    EXPECT_FALSE(app->serverRunning());
    EXPECT_EQ(app->computeDisplayState(), dsNotRunning);
    EXPECT_TRUE(eventually([&] { return peer.read(false) == rvOK && peer.state() == ssStopped; }));
    // Start succeeds once the stopped process has ended.
    ASSERT_TRUE(eventually([&] {
        app->startServer();
        return app->serverRunning();
    }));
    EXPECT_TRUE(app->serverRunning());
    EXPECT_TRUE(app->startedByMonitor());
    EXPECT_TRUE(eventually([&] { return stubPid() != first && stubServing(); }));
    EXPECT_TRUE(eventually([&] { return app->computeDisplayState() == dsRunning; }));
}

TEST_F(MonitorServerControlTest, StartWhileTheOldServerRunsFailsWithError)
{
    // With this file beside it the stub reads the stop request but goes on serving, so the
    // application's belief and the real process come apart.
    writeFile(root + "/bin/ignores-stop", "");
    registerRoot(true);
    ASSERT_TRUE(app->firstTickSetup());
    ASSERT_TRUE(eventually([&] { return stubServing(); }));
    const int first = stubPid();
    app->stopServer();
    ASSERT_FALSE(app->serverRunning());
    // Believed stopped, yet the process goes on: no second server.
    app->startServer();
    // The refused start leaves the error as display state, but only until the next look:
    // computeDisplayState finds the server not believed running and gives dsNotRunning.
    EXPECT_EQ(app->displayState(), dsError);
    EXPECT_FALSE(app->serverRunning());
    EXPECT_EQ(app->computeDisplayState(), dsNotRunning);
    EXPECT_EQ(stubPid(), first);
    // The stub ignores the stop request, so only a kill ends it before its own limit of 30 s. The
    // start is then retried until the process is really gone.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] {
        app->startServer();
        return app->serverRunning();
    }));
    EXPECT_TRUE(eventually([&] { return stubPid() != first && stubServing(); }));
}

TEST_F(MonitorServerControlTest, KillingTheServerShowsNotRunningAndEnablesStart)
{
    registerRoot(true);
    ASSERT_TRUE(app->firstTickSetup());
    ASSERT_TRUE(eventually([&] { return stubServing(); }));
    ASSERT_EQ(::kill(stubPid(), SIGKILL), 0);
    // A killed stub cannot write a stopped state, so the block still says running. The change has
    // to come from noticing that the process has ended.
    EXPECT_TRUE(eventually([&] { return app->computeDisplayState() == dsNotRunning; }));
    EXPECT_FALSE(app->serverRunning());
    // Without this the old report would still be there, and the wait below could be met by the
    // killed process.
    std::filesystem::remove(folder / "stub.report");
    app->startServer();
    EXPECT_TRUE(app->serverRunning());
    EXPECT_TRUE(eventually([&] { return stubServing(); }));
}

TEST_F(MonitorServerControlTest, StopDoesNothingUnlessTheTrayShowsRunning)
{
    registerRoot();
    sXPStatusBlock server;
    ASSERT_EQ(server.open(), rvOK);
    ASSERT_TRUE(app->firstTickSetup());
    struct Case {
        const char* text;
        bool stops;
    };
    // State 3, and running with the info flag, leave the request untouched; plain running gets the
    // stop request. That case comes last, since the application no longer counts the server as
    // running after it.
    for (const Case c : {Case{"3\n0\nF\n\n", false}, Case{"2\n0\nT\n\n", false}, Case{"2\n0\nF\n\n", true}}) {
        sXPSharedTextBlock raw("LunaweirLWWSMMFile");
        ASSERT_TRUE(raw.openExisting());
        ASSERT_TRUE(raw.writeText(c.text));
        app->stopServer();
        ASSERT_EQ(server.read(false), rvOK);
        EXPECT_EQ(server.request() == srStop, c.stops) << c.text;
        EXPECT_EQ(app->serverRunning(), !c.stops) << c.text;
    }
}

TEST_F(MonitorServerControlTest, WithoutServerOrConfigurationNothingStarts)
{
    for (const char* missing : {"bin/lwwserv", "conf/lwws.conf"}) {
        // A fresh application per case is needed, because a second firstTickSetup on the same
        // object only reads the settings again.
        makeApplication(osPlatformWithServices);
        registerRoot(true);
        std::filesystem::rename(root + "/" + missing, root + "/" + missing + ".away");
        EXPECT_FALSE(app->firstTickSetup()) << missing;
        EXPECT_FALSE(app->serverRunning()) << missing;
        // Put back before the next round, so that each case lacks exactly one of the two files.
        std::filesystem::rename(root + "/" + missing + ".away", root + "/" + missing);
    }
    EXPECT_EQ(stubReport(), "");
}

}  // namespace
