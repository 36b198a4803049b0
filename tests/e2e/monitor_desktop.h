#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/child_process.h"
#include "tests/e2e/eventually.h"

// A desktop of its own for the desktop monitor's tests: Xvfb on a free
// display, optionally Debian's trayer as the notification area at the bottom
// right, and the X tools that click, read the window tree and take
// screenshots. Everything it starts ends with it.
class TestDesktop {
public:
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int centreX() const { return x + width / 2; }
        int centreY() const { return y + height / 2; }
    };

    TestDesktop() = default;
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // The programs missing from PATH among those the tests need; empty when all are there.
    static std::string missingTools();

    // Starts Xvfb (and trayer when withTray) with their output in folder.
    ::testing::AssertionResult start(const std::string& folder, bool withTray);
    std::string display() const { return display_; }

    // The window of the program whose class is windowClass inside the tray's
    // window tree (the icon embedded there), as xwininfo sees it.
    bool trayChild(const std::string& windowClass, Box& box) const;
    void click(int x, int y, int button, int count = 1) const;
    void hover(int x, int y) const;
    void key(const std::string& name) const;
    // The whole screen as a PNG file.
    bool screenshot(const std::string& path) const;

private:
    ::testing::AssertionResult startOnce(const std::string& folder, bool withTray);
    ProgramOutput x11(std::vector<std::string> argv) const;

    SpawnedProgram xvfb_;
    SpawnedProgram trayer_;
    std::string display_;
};

// What the desktop monitor shows, from its test hook's file
// (LWWS_MONITOR_UI_STATE, see platform/os_monitor_qt_report.cpp).
struct DesktopView {
    std::string tray;                  // "shown 251 LWWS Server - Running"
    bool menuOpen = false;
    std::vector<std::string> menu;     // "109 enabled unchecked Sto&p Server", "separator"
    std::map<int, TestDesktop::Box> items;  // each item's centre by command
    std::string box = "none";          // about, information, error or none
    TestDesktop::Box ok;               // the centre of the box's OK button
    std::vector<std::string> texts;    // the box's caption, then its texts

    static DesktopView read(const std::string& path);
};

// Waits until the view in the file meets the condition; false after the limit.
template <class Condition>
bool waitForView(const std::string& path, Condition condition, DesktopView& view,
                 std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return eventually(
        [&] {
            view = DesktopView::read(path);
            return condition(view);
        },
        limit);
}
