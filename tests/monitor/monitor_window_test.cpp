/*
 * Runs the monitor's window against a fake user interface that records tray changes, timers,
 * menus, opened links and the quit as strings, which the tests compare. Some tests build the
 * window themselves and call initInstance before anything else; others put a session lambda into
 * ui and let monitorMain carry the window from creation to exit. Registry values and files a tick
 * depends on have to be in place before advance fires that tick. Window and fixture share one
 * application object, and the shut-down work replaces it with a fresh one.
 */
#include "tests/monitor/monitor_fixture.h"

namespace {

using MonitorWindowTest = MonitorTest;

// The menu in short: the command, "-" when greyed, "*" when checked; "|" a separator.
std::string menuText(const std::vector<sOSMenuItem>& items)
{
    std::string text;
    for (const sOSMenuItem& item : items) {
        // The blank goes in front of an entry, never after it, so the text has no trailing blank
        // that would spoil the comparison.
        if (!text.empty())
            text += ' ';
        // Command 0 marks a separator; its enabled and checked flags are not looked at.
        if (item.command == 0) {
            text += '|';
            continue;
        }
        // Command 117, enabled and checked, gives "117*"; command 109, greyed and unchecked, gives
        // "109-".
        text += std::to_string(item.command) + (item.enabled ? "" : "-") + (item.checked ? "*" : "");
    }
    return text;
}

// Neighbouring cases must differ in icon or tip, because updateTrayIcon records nothing when both
// stay the same. Unknown and error share 254 and one tip, so they stand at opposite ends of the
// table.
TEST_F(MonitorWindowTest, DisplayStatesGiveIconAndTip)
{
    sMonMonitorWindow window(ui, program());
    ASSERT_TRUE(window.initInstance());
    struct Case {
        emondisplaystate state;
        const char* tray;
    };
    const Case cases[] = {
        {dsUnknown, "tray modify 254 LWWS Server - Error"},   {dsNotRunning, "tray modify 249 LWWS Server - Not Running"},
        {dsStarting, "tray modify 250 LWWS Server - Starting"}, {dsRunning, "tray modify 251 LWWS Server - Running"},
        {dsBusy, "tray modify 252 LWWS Server - Busy"},       {dsInfo, "tray modify 253 LWWS Server - Info"},
        {dsError, "tray modify 254 LWWS Server - Error"},
    };
    for (const Case& c : cases) {
        app->setDisplayState(c.state);
        // Cleared after the state is set, so the list holds just what updateTrayIcon does for this
        // case.
        ui.effects.clear();
        window.updateTrayIcon();
        EXPECT_EQ(ui.effects, std::vector<std::string>{c.tray}) << c.state;
        // The same state again leaves icon and tip alone.
        window.updateTrayIcon();
        EXPECT_EQ(ui.effects.size(), 1u) << c.state;
    }
}

TEST_F(MonitorWindowTest, TipIsCutTo63AndAMissingOneReadsError)
{
    const std::string longTip(80, 't');
    // Only the running tip has a string here. The busy state finds none and falls back to "Error",
    // while its icon 252 is still chosen.
    const sMonStringResource strings[] = {{212, longTip}};
    sMonProgramInstance instance = program();
    instance.strings = strings;
    sMonMonitorWindow window(ui, instance);
    ASSERT_TRUE(window.initInstance());
    app->setDisplayState(dsRunning);
    window.updateTrayIcon();
    app->setDisplayState(dsBusy);
    window.updateTrayIcon();
    // The tip of 80 characters comes out with its first 63, without any mark of the cut.
    const std::vector<std::string> expected = {"tray modify 251 " + std::string(63, 't'), "tray modify 252 Error"};
    EXPECT_EQ(ui.effectsStartingWith("tray modify"), expected);
}

TEST_F(MonitorWindowTest, PopupMenuByStateModeAndSystem)
{
    struct Case {
        const char* name;
        std::uint32_t platformId;
        bool service;
        bool running;
        const char* menu;
    };
    const Case cases[] = {
        {"not running", osPlatformWithServices, false, false,
         "108 109- 110- | 106- 107- | 117* 118 | 119 | 104 112 116 | 105"},
        {"running", osPlatformWithServices, false, true,
         "108- 109 110 | 106 107 | 117* 118 | 119- | 104 112 116 | 105"},
        {"service", osPlatformWithServices, true, true, "108- 109 110 | 106 107 | 117* | 120 | 104 112 116 | 105"},
        {"other family", 1, false, false, "108 109- 110- | 106- 107- | 117* 118 | 104 112 116 | 105"},
    };
    for (const Case& c : cases) {
        // Each case needs its own application object, since the platform and the settings read at
        // the first tick decide which entries appear.
        makeApplication(c.platformId);
        registerRoot(false);
        setDword(regValueRunAsService, c.service ? 1 : 0);
        services->state = osServiceRunning;
        sXPStatusBlock server;
        // In process mode the open block plays the running server. It has to be open before the
        // tick looks for it and stay open until the menu has been built, hence its place in the
        // loop body.
        if (c.running && !c.service) {
            ASSERT_EQ(server.open(), rvOK);
        }
        // A fresh interface per case keeps timers and recorded menus of the case before out of
        // this one.
        FakeMonitorUi fresh;
        app->setUi(&fresh);
        sMonMonitorWindow window(fresh, program());
        ASSERT_TRUE(window.initInstance());
        // The first tick reads the settings and finds out whether a server runs; a menu opened
        // before it could not tell the cases apart.
        fresh.advance(monFirstTimerMillis);
        ASSERT_EQ(app->serverRunning(), c.running) << c.name;
        EXPECT_TRUE(fresh.tray(osTrayRightButtonDown));
        EXPECT_EQ(menuText(fresh.lastMenu), c.menu) << c.name;
        EXPECT_EQ(fresh.lastMenu.front().text, "&Start Server");
        window.cleanUp();
        // cleanUp ends the application object, and instance() then yields a new one, so the
        // fixture's pointer has to be fetched again.
        app = sMonApplication::instance();
    }
}

// The menu opens at 200 200 while the fake has no desktop, and at 1260 782 once it has one. A
// notification code that is not acted on makes onTrayNotify return false.
TEST_F(MonitorWindowTest, MenuOpensAboveTheDesktopsCorner)
{
    sMonMonitorWindow window(ui, program());
    ASSERT_TRUE(window.initInstance());
    window.onTrayNotify(osTrayRightButtonDown);
    ui.hasDesktop = true;
    window.onTrayNotify(osTrayRightButtonDown);
    EXPECT_EQ(ui.effectsStartingWith("menu open"), (std::vector<std::string>{"menu open 200 200", "menu open 1260 782"}));
    EXPECT_FALSE(window.onTrayNotify(0x0200));
}

TEST_F(MonitorWindowTest, RunsFromFirstTickToExitAndShutsDownOnce)
{
    registerRoot(true);
    // Holds the stub back before it writes its state, so the first tick is certain to see an empty
    // state line. That gives icon 254 and the 2000 ms timer in the expected list.
    writeFile(root + "/bin/hold-start", "");
    ui.session = [&](FakeMonitorUi& user) {
        user.advance(monFirstTimerMillis);
        std::filesystem::remove(root + "/bin/hold-start");
        sXPStatusBlock server;
        ASSERT_EQ(server.open(), rvOK);
        // The tick must not come before the stub has written its state, or the tray would stay at
        // 254.
        EXPECT_TRUE(eventually([&] { return blockState(server) == ssRunning; }));
        // The timer now runs at 2000 ms, so it takes both steps of 1000 to fire it once. That tick
        // sees the running state, sets icon 251 and slows the timer to 6000.
        user.advance(1000);
        user.advance(1000);
        EXPECT_TRUE(user.tray(osTrayLeftDoubleClick));
        user.close();
    };
    EXPECT_EQ(monitorMain(ui, program()), 0);
    const std::vector<std::string> expected = {
        "window create LWWebServer",
        "timer set 1 200",
        "tray add 250 wlwmon",
        "tray modify 254 LWWS Server - Error",  // the block's state line is still empty
        "timer kill 1",
        "timer set 1 2000",
        "tray modify 251 LWWS Server - Running",
        "timer kill 1",
        "timer set 1 6000",
        "about About LW Web Server|LW Web Server|Version 1.0.2|For latest version see: "
        "http://www.lunaweir.example/lwws/|207",
        "tray remove",
        "window destroy",
        "quit 0",
    };
    EXPECT_EQ(ui.effects, expected);
    // The server the monitor started was asked to stop, once the window closed.
    sXPStatusBlock peer;
    ASSERT_EQ(peer.open(), rvOK);
    EXPECT_TRUE(eventually([&] { return blockState(peer) == ssStopped; }));
}

TEST_F(MonitorWindowTest, ExitSavesTheChoicesFlippedFromTheMenu)
{
    registerRoot();
    ui.session = [&](FakeMonitorUi& user) {
        user.advance(monFirstTimerMillis);
        user.command(cmdStartOnBootup);
        user.command(cmdStartOnRun);
        user.command(cmdExit);
        user.close();  // after the window has gone: nothing
    };
    EXPECT_EQ(monitorMain(ui, program()), 0);
    EXPECT_EQ(ui.effectsStartingWith("tray remove").size(), 1u);
    EXPECT_EQ(ui.effects.back(), "quit 0");
    // Neither expected value is 9, so a read that leaves the variable alone cannot pass for a
    // saved choice.
    std::uint32_t value = 9;
    EXPECT_TRUE(dword("startOnBootup", value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(dword("startOnMonitor", value));
    EXPECT_EQ(value, 1u);
    // Choosing to start the server with the monitor is saved for later; it launches nothing in the
    // running session.
    EXPECT_EQ(stubReport(), "");
}

TEST_F(MonitorWindowTest, CloseAndDestroyRunTheShutDownWorkOnce)
{
    registerRoot();
    sMonMonitorWindow window(ui, program());
    ASSERT_TRUE(window.initInstance());
    ui.advance(monFirstTimerMillis);
    app->flipStartOnMonitor();
    window.onClose();  // clean-up, then the window's destruction: clean-up again
    EXPECT_EQ(ui.effectsStartingWith("tray remove").size(), 1u);
    EXPECT_EQ(ui.effectsStartingWith("quit").size(), 1u);
    // Saved by the one shut-down; a second would have found a fresh object with nothing to save.
    std::uint32_t value = 9;
    EXPECT_TRUE(dword("startOnMonitor", value));
    EXPECT_EQ(value, 1u);
    // The saved 1 is overwritten with 0, so that another save of the flipped choice would show up
    // as a 1 below.
    ASSERT_TRUE(regWriteDword(lwwsRegistryKey, 0, "startOnMonitor"));
    window.onDestroy();
    window.cleanUp();
    EXPECT_TRUE(dword("startOnMonitor", value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ui.effectsStartingWith("tray remove").size(), 1u);
}

// A second monitor returns 0 like a normal end, but leaves no recorded effect and no autostart
// entry, so it disturbs nothing the first one set up.
TEST_F(MonitorWindowTest, ASecondMonitorEndsBeforeAnyTrayIcon)
{
    ui.otherInstance = true;
    ui.session = [](FakeMonitorUi&) { ADD_FAILURE() << "no loop for a second monitor"; };
    EXPECT_EQ(monitorMain(ui, program()), 0);
    EXPECT_TRUE(ui.effects.empty());
    EXPECT_FALSE(std::filesystem::exists(autostartFile()));
}

TEST_F(MonitorWindowTest, LinksOpenTheAdminSiteHelpAndHomePage)
{
    registerRoot();
    setDword(regValueAdminSitePort, 8081);
    sMonMonitorWindow window(ui, program());
    ASSERT_TRUE(window.initInstance());
    window.onCommand(cmdHelp);  // no server root yet: nothing
    ui.advance(monFirstTimerMillis);
    // The port changes after the tick has read 8081. The statistics link uses the port read last,
    // still 8081, while the administration link reads it anew. The second statistics link
    // therefore goes to 8082.
    setDword(regValueAdminSitePort, 8082);
    window.onCommand(cmdStatistics);
    window.onCommand(cmdAdministration);
    window.onCommand(cmdStatistics);
    window.onCommand(cmdHelp);
    window.onCommand(cmdHomePage);
    const std::vector<std::string> expected = {
        "open http://127.0.0.1:8081/index.wlw?selop=statistics",
        "open http://127.0.0.1:8082/",
        "open http://127.0.0.1:8082/index.wlw?selop=statistics",
        "open " + root + "/help/index.html",
        "open http://www.lunaweir.example/lwws/",
    };
    EXPECT_EQ(ui.effectsStartingWith("open"), expected);
}

}  // namespace
