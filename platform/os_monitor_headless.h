#pragma once

#include "platform/os_instance_lock.h"
#include "platform/os_monitor_ui.h"

#include <chrono>
#include <deque>
#include <map>
#include <string>

// The monitor's backend where no display is reachable. Every effect is one
// line on the output ("tray modify 251 LWWS Server - Running", "open <url>",
// "message error <caption>: <text>"; see the README), control bytes shown as
// '?'. The input gives the user's side, one line each: "tray dblclick",
// "tray rbutton", "command <id>" and "close"; the end of the input leaves the
// monitor running on its timers. SIGTERM, SIGINT and SIGHUP count as "close".
// Boxes print their texts and return at once; a popup menu prints its items
// and the choice comes as a later "command" line.
class sOSMonitorHeadless : public sOSMonitorUi {
public:
    // The handles stay the caller's.
    explicit sOSMonitorHeadless(int inputHandle = 0, int outputHandle = 1);
    ~sOSMonitorHeadless() override;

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
    using tClock = std::chrono::steady_clock;
    struct sTimer {
        std::chrono::milliseconds period;
        tClock::time_point due;
    };

    void emit(const std::string& line);
    void takeInput();
    void deliverPosted();
    void handleLine(const std::string& line);
    void fireDueTimers();
    int millisToNextTimer() const;

    int input_;
    int output_;
    bool inputOpen_ = true;
    std::string pending_;
    sOSInstanceLock instanceLock_;
    sOSMonitorEvents* events_ = nullptr;
    std::map<int, sTimer> timers_;
    std::deque<int> posted_;
    bool quit_ = false;
    int exitCode_ = 0;
};
