/*
 * Builds the tray's popup menu from the application's current state and shows it near the lower
 * right corner of the desktop. openPopupMenu fills menu_ through addMenuItem, passes it to the UI
 * port and empties it afterwards. Which entries appear depends on service mode and platform, and
 * which are enabled depends mostly on whether the server runs.
 */
#include "monitor/monitor_application.h"
#include "monitor/monitor_window.h"

namespace {

// Where the menu opens: above the notification area's usual corner.
constexpr int kMenuRightInset = 20;
constexpr int kMenuBottomInset = 18;
constexpr int kMenuFallback = 200;

}  // namespace

void sMonMonitorWindow::addMenuItem(int command, int stringId, bool checked, bool enabled)
{
    sOSMenuItem item;
    item.command = command;
    // Command 0 marks a divider between groups, which has no text to look up.
    if (command != 0)
        item.text = sMonApplication::instance()->string(stringId);
    item.checked = checked;
    item.enabled = enabled;
    menu_.push_back(std::move(item));
}

void sMonMonitorWindow::openPopupMenu()
{
    // A nested call would clear menu_ while the UI port is still showing it.
    if (menuOpen_)
        return;
    const sMonApplication& app = *sMonApplication::instance();
    // Read once, so that Start and Stop can never both be enabled in one menu.
    const bool running = app.serverRunning();
    menu_.clear();
    addMenuItem(cmdStartServer, strMenuStart, false, !running);
    addMenuItem(cmdStopServer, strMenuStop, false, running);
    addMenuItem(cmdRestartServer, strMenuRestart, false, running);
    addMenuItem(0, 0, false, true);
    addMenuItem(cmdAdministration, strMenuAdministration, false, running);
    addMenuItem(cmdStatistics, strMenuStatistics, false, running);
    addMenuItem(0, 0, false, true);
    addMenuItem(cmdStartOnBootup, strMenuStartOnBoot, app.startOnBootup(), true);
    // Left out in service mode, where firstTickSetup does not start the server whatever this
    // choice says.
    if (!app.runAsService())
        addMenuItem(cmdStartOnRun, strMenuStartOnRun, app.startOnMonitor(), true);
    addMenuItem(0, 0, false, true);
    if (app.isWindowsNT()) {
        if (app.runAsService())
            addMenuItem(cmdUninstallService, strMenuUninstall, false, true);
        else
            addMenuItem(cmdInstallService, strMenuInstall, false, !running);
        addMenuItem(0, 0, false, true);
    }
    addMenuItem(cmdAbout, strMenuAbout, false, true);
    addMenuItem(cmdHelp, strMenuHelp, false, true);
    addMenuItem(cmdHomePage, strMenuHomePage, false, true);
    addMenuItem(0, 0, false, true);
    addMenuItem(cmdExit, strMenuExit, false, true);

    int width = 0;
    int height = 0;
    int x = kMenuFallback;
    int y = kMenuFallback;
    // A desktop of 1920 by 1080 opens the menu at 1900, 1062; if the size is not available it
    // opens at 200, 200.
    if (ui_.desktopSize(width, height)) {
        x = width - kMenuRightInset;
        y = height - kMenuBottomInset;
    }
    menuOpen_ = true;
    ui_.popupMenu(menu_, x, y);
    menuOpen_ = false;
    menu_.clear();
}
