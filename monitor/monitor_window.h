#pragma once

#include "monitor/program_instance.h"
#include "platform/os_monitor_ui.h"

#include <vector>

constexpr const char* monWindowClass = "LunaweirWebServerWndClass";
constexpr const char* monFirstTip = "wlwmon";
constexpr int monTimerId = 1;
constexpr int monFirstTimerMillis = 200;

// Menu and posted commands.
enum emoncommand : int {
    cmdAbout = 104,
    cmdExit = 105,
    cmdAdministration = 106,
    cmdStatistics = 107,
    cmdStartServer = 108,
    cmdStopServer = 109,
    cmdRestartServer = 110,
    cmdHelp = 112,
    cmdHomePage = 116,
    cmdStartOnBootup = 117,
    cmdStartOnRun = 118,
    cmdInstallService = 119,
    cmdUninstallService = 120,
};

// The About box's texts and icon.
constexpr int monAboutIcon = 207;
constexpr const char* monAboutCaption = "About LW Web Server";
constexpr const char* monAboutProduct = "LW Web Server";
constexpr const char* monAboutVersion = "Version 1.0.2";
constexpr const char* monAboutPrompt = "For latest version see:";

// The hidden window: it owns the tray icon and the timer and turns the
// window system's messages into calls of the application object. The
// window's cases are the events of sOSMonitorEvents; it is never shown, so it
// paints nothing and has no menu or accelerators of its own.
class sMonMonitorWindow : public sOSMonitorEvents {
public:
    sMonMonitorWindow(sOSMonitorUi& ui, const sMonProgramInstance& program);

    bool registerWindowClass();
    bool previousInstanceExists();
    bool initInstance();

    void onCreate() override;
    void onClose() override;
    void onDestroy() override;
    void onTimer(int timerId) override;
    bool onTrayNotify(int mouseMessage) override;
    void onCommand(int commandId) override;

    void onTimerTick();
    void armTimer(int millis);
    void armFirstTimer();
    void updateTrayIcon();
    void removeTrayIcon();
    void cleanUp();
    void openPopupMenu();
    void addMenuItem(int command, int stringId, bool checked, bool enabled);
    void showAboutBox();

    int lastStateShown() const { return lastShown_; }
    bool iconAdded() const { return iconAdded_; }

private:
    std::string tipText(int icon) const;

    sOSMonitorUi& ui_;
    sMonProgramInstance program_;
    bool classRegistered_ = false;
    bool iconAdded_ = false;
    int lastShown_;
    bool firstArming_ = true;
    bool updating_ = false;
    bool cleanedUp_ = false;
    std::vector<sOSMenuItem> menu_;
    bool menuOpen_ = false;
};

// The program: the application object, its strings, the single-instance
// claim, the hidden window with its tray icon, and the message loop. Its exit
// code, or 0 when another monitor runs or the window cannot be made.
int monitorMain(sOSMonitorUi& ui, const sMonProgramInstance& program);
