#pragma once

#include "platform/os_monitor_ui.h"

#include <memory>
#include <string>

// The monitor's backend on a desktop, on Qt 6 Widgets: the tray icon and its
// tip (QSystemTrayIcon), the popup menu (QMenu, opened where the icon was
// clicked), message boxes (QMessageBox) and the About box, timers and posted
// commands on Qt's event loop. The hidden window is no widget: nothing is
// shown but the icon, the menu and the boxes. SIGTERM, SIGINT and SIGHUP
// count as closing the window. Made by osOpenDesktopMonitorUi
// (os_monitor_desktop.h); only the os_monitor_qt files include Qt headers.
//
// Test hook: when LWWS_MONITOR_UI_STATE names a file, the backend rewrites it
// after every change with what it shows (see os_monitor_qt_report.cpp).
class sOSMonitorQt : public sOSMonitorUi {
public:
    struct sState;

    // The backend on the display, or null with the reason when no
    // notification area answers there.
    static std::unique_ptr<sOSMonitorQt> open(std::string& reason);
    ~sOSMonitorQt() override;

    bool claimSingleInstance(const std::string& className) override;
    bool createHiddenWindow(const std::string& className, const std::string& title,
                            sOSMonitorEvents& events) override;
    bool trayAdd(int icon, const std::string& tip) override;
    bool trayModify(int icon, const std::string& tip) override;
    bool trayRemove() override;
    bool setTimer(int timerId, int millis) override;
    bool killTimer(int timerId) override;
    bool desktopSize(int& width, int& height) override;
    void popupMenu(const std::vector<sOSMenuItem>& items, int x, int y) override;
    void messageBox(const std::string& caption, const std::string& text, eOSMessageKind kind) override;
    void aboutBox(const sOSAboutBox& box) override;
    bool openInShell(const std::string& target) override;
    void postCommand(int commandId) override;
    void destroyWindow() override;
    void postQuit(int exitCode) override;
    int runMessageLoop() override;

private:
    explicit sOSMonitorQt(std::unique_ptr<sState> state);

    std::unique_ptr<sState> state_;
};
