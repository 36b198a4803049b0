#include "tests/e2e/monitor_desktop.h"
#include "tests/e2e/monitor_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The popup menu of a monitor in process mode (with "Auto Start On Boot-up"
// not chosen, "Start Server On Run" chosen), for a running server; a stopped
// one flips the enabled state of the server items and the installation.
std::vector<std::string> expectedMenu(bool running)
{
    const std::string on = running ? "enabled" : "disabled";
    const std::string off = running ? "disabled" : "enabled";
    return {"108 " + off + " unchecked &Start Server",
            "109 " + on + " unchecked Sto&p Server",
            "110 " + on + " unchecked &Restart Server",
            "separator",
            "106 " + on + " unchecked &Administration",
            "107 " + on + " unchecked S&tatistics",
            "separator",
            "117 enabled unchecked Auto Start &On Boot-up",
            "118 enabled checked St&art Server On Run",
            "separator",
            "119 " + off + " unchecked &Install As System Service",
            "separator",
            "104 enabled unchecked A&bout",
            "112 enabled unchecked &Help",
            "116 enabled unchecked &LWWS Home Page",
            "separator",
            "105 enabled unchecked E&xit"};
}

constexpr const char* kShownRunning = "shown 251 LWWS Server - Running";
constexpr const char* kShownNotRunning = "shown 249 LWWS Server - Not Running";
constexpr auto kRunningPeriod = std::chrono::milliseconds(6000);

// The real lwwsmon on a desktop of its own (Xvfb, with trayer as the
// notification area), reporting what it shows through its test hook.
class MonitorDesktopTest : public MonitorE2ETest {
protected:
    void SetUp() override
    {
        if (!LWWS_MONITOR_DESKTOP_BUILT)
            GTEST_SKIP() << "lwwsmon was built without Qt 6 Widgets, so it has no desktop backend to test";
        const std::string missing = TestDesktop::missingTools();
        if (!missing.empty())
            GTEST_SKIP() << "the desktop tests need Xvfb, trayer, xdotool, xwininfo and import (ImageMagick); missing: "
                         << missing;
        MonitorE2ETest::SetUp();
        state = tools + "/ui_state.txt";
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, 0, "startOnBootup"));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "--- test hook:\n" << std::ifstream(state).rdbuf() << "\n";
        MonitorE2ETest::TearDown();
    }

    // The monitor on the desktop, reporting to a fresh hook file.
    ::testing::AssertionResult startOnDesktop(MonitorProcess& process, const std::string& display,
                                              const std::string& name = "monitor.out")
    {
        std::filesystem::remove(state);
        std::vector<std::string> env;
        for (const std::string& entry : monitorEnvironment()) {
            if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
                entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(entry);
        }
        // Qt's runtime folder of the session, the test's own.
        const std::string session = tools + "/session";
        std::filesystem::create_directories(session);
        std::filesystem::permissions(session, std::filesystem::perms::owner_all);
        env.push_back("XDG_RUNTIME_DIR=" + session);
        env.push_back("DISPLAY=" + display);
        env.push_back("LWWS_MONITOR_UI_STATE=" + state);
        // No session bus: the icon goes to the X11 tray, and no bus is started for the test.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + tools + "/no-bus");
        if (!process.start(env, tools + "/" + name))
            return ::testing::AssertionFailure() << "cannot start " << LWWS_MONITOR_PROGRAM;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult startDesktopMonitor()
    {
        if (auto started = desktop.start(tools, true); !started)
            return started;
        return startOnDesktop(monitor, desktop.display());
    }

    // The monitor's icon embedded in the tray.
    bool waitForIcon(TestDesktop::Box& icon)
    {
        return eventually([&] { return desktop.trayChild("lwwsmon", icon); });
    }

    bool waitForTray(const std::string& shown, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return waitForView(state, [&](const DesktopView& v) { return v.tray == shown; }, view, limit);
    }

    // Clicks the icon until the view shows what the click opens. Each try
    // takes the icon's place afresh: the tray may still move it just after
    // it has been embedded.
    template <class Opened>
    bool clickIcon(int button, int count, Opened opened)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            TestDesktop::Box icon;
            if (!desktop.trayChild("lwwsmon", icon))
                return false;
            desktop.click(icon.centreX(), icon.centreY(), button, count);
            if (waitForView(state, opened, view, std::chrono::seconds(3)))
                return true;
        }
        return false;
    }

    bool openMenu()
    {
        return clickIcon(3, 1, [](const DesktopView& v) { return v.menuOpen; });
    }

    void choose(int command)
    {
        ASSERT_EQ(view.items.count(command), 1u);
        desktop.click(view.items[command].x, view.items[command].y, 1);
        ASSERT_TRUE(waitForView(state, [](const DesktopView& v) { return !v.menuOpen; }, view));
    }

    void screenshot(const std::string& name)
    {
        std::filesystem::create_directories(LWWS_SCREENSHOT_DIR);
        EXPECT_TRUE(desktop.screenshot(std::string(LWWS_SCREENSHOT_DIR) + "/" + name));
    }

    TestDesktop desktop;
    std::string state;
    DesktopView view;
};

TEST_F(MonitorDesktopTest, TrayIconTipAndMenuFollowTheServerThroughStopAndStart)
{
    setStartOnMonitor(true);
    ASSERT_TRUE(startDesktopMonitor());
    TestDesktop::Box icon;
    ASSERT_TRUE(waitForIcon(icon)) << "no lwwsmon window in the tray";
    EXPECT_GE(icon.width, 16);
    ASSERT_TRUE(waitForTray(kShownRunning)) << view.tray;
    // The tip shows when the pointer rests on the icon.
    desktop.hover(icon.centreX(), icon.centreY());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    screenshot("monitor_desktop_tray_running.png");

    ASSERT_TRUE(openMenu());
    EXPECT_EQ(view.menu, expectedMenu(true));
    screenshot("monitor_desktop_menu_running.png");
    choose(109);
    const auto stopped = Clock::now();
    ASSERT_TRUE(waitForTray(kShownNotRunning, kRunningPeriod + std::chrono::seconds(2))) << view.tray;
    EXPECT_LE(Clock::now() - stopped, kRunningPeriod + std::chrono::milliseconds(1500));
    ASSERT_TRUE(eventually([&] { return serverPidsFor(configPath()).empty(); }));

    ASSERT_TRUE(openMenu());
    EXPECT_EQ(view.menu, expectedMenu(false));
    screenshot("monitor_desktop_menu_stopped.png");
    choose(108);
    ASSERT_TRUE(waitForTray(kShownRunning)) << view.tray;
    EXPECT_EQ(serverPidsFor(configPath()).size(), 1u);
}

TEST_F(MonitorDesktopTest, DoubleClickOpensTheAboutBoxWhichOkCloses)
{
    setStartOnMonitor(false);
    ASSERT_TRUE(startDesktopMonitor());
    TestDesktop::Box icon;
    ASSERT_TRUE(waitForIcon(icon));
    ASSERT_TRUE(waitForTray(kShownNotRunning)) << view.tray;
    ASSERT_TRUE(clickIcon(1, 2, [](const DesktopView& v) { return v.box == "about"; }));
    EXPECT_EQ(view.texts, (std::vector<std::string>{"About LW Web Server", "LW Web Server", "Version 1.0.2",
                                                    "For latest version see:", "http://www.lunaweir.example/lwws/"}));
    screenshot("monitor_desktop_about.png");
    desktop.click(view.ok.x, view.ok.y, 1);
    EXPECT_TRUE(waitForView(state, [](const DesktopView& v) { return v.box == "none"; }, view));
}

// Installing the service from the menu answers with an information box that
// OK closes; the menu then offers the removal and no "Start Server On Run".
TEST_F(MonitorDesktopTest, InstallingTheServiceAnswersInAMessageBoxAndChangesTheMenu)
{
    setStartOnMonitor(false);
    ASSERT_TRUE(startDesktopMonitor());
    TestDesktop::Box icon;
    ASSERT_TRUE(waitForIcon(icon));
    ASSERT_TRUE(waitForTray(kShownNotRunning)) << view.tray;
    ASSERT_TRUE(openMenu());
    choose(119);
    ASSERT_TRUE(waitForView(state, [](const DesktopView& v) { return v.box == "information"; }, view,
                            std::chrono::seconds(60)));
    EXPECT_EQ(view.texts, (std::vector<std::string>{"LW Web Server", "Installation of system service completed"}));
    screenshot("monitor_desktop_message.png");
    desktop.click(view.ok.x, view.ok.y, 1);
    ASSERT_TRUE(waitForView(state, [](const DesktopView& v) { return v.box == "none"; }, view));
    ASSERT_TRUE(waitForTray(kShownRunning)) << view.tray;
    ASSERT_TRUE(openMenu());
    ASSERT_GE(view.menu.size(), 11u);
    const std::vector<std::string> tail(view.menu.begin() + 7, view.menu.begin() + 11);
    EXPECT_EQ(tail, (std::vector<std::string>{"117 enabled unchecked Auto Start &On Boot-up", "separator",
                                              "120 enabled unchecked &Un-install System Service", "separator"}));
    desktop.key("Escape");
    EXPECT_TRUE(waitForView(state, [](const DesktopView& v) { return !v.menuOpen; }, view));
}

// Exit from the menu and SIGTERM, also while the About box is open (the box
// closes first), take the icon away, stop the server the monitor started and
// end the monitor with 0.
TEST_F(MonitorDesktopTest, ClosingRemovesTheIconAndLeavesNoProcess)
{
    setStartOnMonitor(true);
    ASSERT_TRUE(desktop.start(tools, true));
    enum class How { menuExit, signal, signalOverTheAboutBox };
    for (const How how : {How::menuExit, How::signal, How::signalOverTheAboutBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        MonitorProcess process;
        ASSERT_TRUE(startOnDesktop(process, desktop.display(), "close" + std::to_string(static_cast<int>(how))));
        TestDesktop::Box icon;
        ASSERT_TRUE(waitForIcon(icon));
        ASSERT_TRUE(waitForTray(kShownRunning)) << view.tray;
        if (how == How::menuExit) {
            ASSERT_TRUE(openMenu());
            choose(105);
        } else {
            if (how == How::signalOverTheAboutBox) {
                ASSERT_TRUE(clickIcon(1, 2, [](const DesktopView& v) { return v.box == "about"; }));
            }
            ASSERT_EQ(::kill(process.pid(), SIGTERM), 0);
        }
        int code = -1;
        ASSERT_TRUE(process.waitExit(std::chrono::seconds(10), code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(DesktopView::read(state).box, "none");
        EXPECT_FALSE(desktop.trayChild("lwwsmon", icon));
        EXPECT_TRUE(eventually([&] { return serverPidsFor(configPath()).empty(); }));
    }
}

// A display without a notification area, and one that cannot be reached: one
// system-log line (also on standard error) and the headless monitor.
TEST_F(MonitorDesktopTest, WithoutANotificationAreaTheMonitorRunsHeadless)
{
    setStartOnMonitor(false);
    ASSERT_TRUE(desktop.start(tools, false));
    struct Case {
        std::string display;
        std::string logged;
    };
    const Case cases[] = {
        {desktop.display(), "no notification area on display " + desktop.display() + "; running headless"},
        {":64999", "display :64999 cannot be opened; running headless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        MonitorProcess process;
        const std::string out = "headless" + c.display.substr(1) + ".out";
        ASSERT_TRUE(startOnDesktop(process, c.display, out));
        ASSERT_GE(process.waitForLine("tray add 250 wlwmon"), 0);
        process.send("close");
        int code = -1;
        ASSERT_TRUE(process.waitExit(std::chrono::seconds(10), code));
        EXPECT_EQ(code, 0);
        int count = 0;
        for (const std::string& line : process.lines())
            count += line.find(c.logged) != std::string::npos ? 1 : 0;
        EXPECT_EQ(count, 1);
    }
}

}  // namespace
