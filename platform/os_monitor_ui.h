#pragma once

#include <string>
#include <vector>

// The tray monitor's window system as a port: the monitor's logic drives one
// hidden window, its tray icon, its timers, a popup menu and its boxes through
// sOSMonitorUi, and takes the window's messages through sOSMonitorEvents,
// which the logic implements. Backends: a fake in the tests, the headless one
// (os_monitor_headless.h) and a desktop one; each delivers the events on the
// one thread that runs its message loop.

// Mouse messages of the tray icon's callback, with the window system's numbers.
constexpr int osTrayLeftDoubleClick = 0x0203;
constexpr int osTrayRightButtonDown = 0x0204;

// One item of a popup menu; command 0 is a separator.
struct sOSMenuItem {
    int command = 0;
    std::string text;
    bool checked = false;
    bool enabled = true;
};

// The texts of the About box; icon is the resource id of its image.
struct sOSAboutBox {
    int icon = 0;
    std::string caption;
    std::string product;
    std::string version;
    std::string prompt;
    std::string address;
};

enum class eOSMessageKind { information, error };

class sOSMonitorEvents {
public:
    virtual ~sOSMonitorEvents() = default;
    // The hidden window has been made (inside createHiddenWindow).
    virtual void onCreate() = 0;
    // The user asked the window to close; the logic destroys it when it agrees.
    virtual void onClose() = 0;
    // The window is being destroyed (inside destroyWindow).
    virtual void onDestroy() = 0;
    virtual void onTimer(int timerId) = 0;
    // A mouse message of the tray icon; false when the logic leaves it alone.
    virtual bool onTrayNotify(int mouseMessage) = 0;
    // A menu command or a posted command.
    virtual void onCommand(int commandId) = 0;
};

class sOSMonitorUi {
public:
    virtual ~sOSMonitorUi() = default;

    // True when no other monitor of this user holds the claim; held until the process ends.
    virtual bool claimSingleInstance(const std::string& className) = 0;
    // Makes the window, never shown; onCreate runs before this returns.
    virtual bool createHiddenWindow(const std::string& className, const std::string& title,
                                    sOSMonitorEvents& events) = 0;
    virtual bool trayAdd(int icon, const std::string& tip) = 0;
    virtual bool trayModify(int icon, const std::string& tip) = 0;
    virtual bool trayRemove() = 0;
    // Periodic; timers that fall due while the loop is busy fire once. Setting a
    // timer again replaces it.
    virtual bool setTimer(int timerId, int millis) = 0;
    virtual bool killTimer(int timerId) = 0;
    // The desktop's size; false when it cannot be had.
    virtual bool desktopSize(int& width, int& height) = 0;
    // Shows the menu with its bottom at y; the chosen item arrives later as onCommand.
    virtual void popupMenu(const std::vector<sOSMenuItem>& items, int x, int y) = 0;
    // Modal; returns when the box is closed.
    virtual void messageBox(const std::string& caption, const std::string& text, eOSMessageKind kind) = 0;
    virtual void aboutBox(const sOSAboutBox& box) = 0;
    // Opens a URL or a file with the desktop's opener; true when that started.
    virtual bool openInShell(const std::string& target) = 0;
    // Queues a command; it arrives as onCommand from the message loop.
    virtual void postCommand(int commandId) = 0;
    // Destroys the window: its timers end, onDestroy runs before this returns.
    virtual void destroyWindow() = 0;
    // Ends the message loop with this exit code once the current event is handled.
    virtual void postQuit(int exitCode) = 0;
    // Runs until postQuit; its exit code.
    virtual int runMessageLoop() = 0;
};
