/*
 * Lets a test drive the monitor's event handler on one thread, with no real windows or waiting.
 * createHiddenWindow keeps a pointer to the handler, the user-side methods call into it, and what
 * it does in return is logged as text in order. That pointer also tells whether a window exists:
 * while it is null, timers, tray messages and commands are not delivered. Posted commands wait in
 * a queue until advance, tray or command drains it, and time moves only through advance.
 */
#pragma once

#include "platform/os_monitor_ui.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The monitor's window system in memory: every effect is recorded as one line
// in the headless backend's words, a manual clock fires the timers, and a
// test plays the user by injecting tray mouse messages, commands and close.
class FakeMonitorUi : public sOSMonitorUi {
public:
    bool otherInstance = false;   // another monitor holds the claim
    bool windowFails = false;     // the window cannot be made
    bool hasDesktop = false;
    int desktopWidth = 1280;
    int desktopHeight = 800;
    std::vector<std::string> effects;
    // The effect line of a menu holds just its position, so the items are kept here; the next menu
    // replaces them.
    std::vector<sOSMenuItem> lastMenu;
    // Runs inside runMessageLoop, as the user's side of the loop.
    std::function<void(FakeMonitorUi&)> session;

    bool claimSingleInstance(const std::string&) override { return !otherInstance; }
    bool createHiddenWindow(const std::string&, const std::string& title, sOSMonitorEvents& events) override
    {
        if (windowFails)
            return false;
        // Stored before onCreate runs, because setTimer fails without a handler and onCreate may
        // want timers. The handler is not owned and must outlive the window.
        events_ = &events;
        effects.push_back("window create " + title);
        events.onCreate();
        return true;
    }
    bool trayAdd(int icon, const std::string& tip) override { return record("tray add " + line(icon, tip)); }
    bool trayModify(int icon, const std::string& tip) override { return record("tray modify " + line(icon, tip)); }
    bool trayRemove() override { return record("tray remove"); }
    bool setTimer(int id, int millis) override
    {
        if (events_ == nullptr)
            return false;
        // Setting an id again replaces its period and restarts it from the current time: 1000 ms
        // set at 500 is due at 1500.
        timers_[id] = {millis, now_ + millis};
        return record("timer set " + std::to_string(id) + " " + std::to_string(millis));
    }
    bool killTimer(int id) override
    {
        // An unknown id returns false and leaves no effect line, since record runs only after a
        // successful erase.
        return timers_.erase(id) != 0 && record("timer kill " + std::to_string(id));
    }
    bool desktopSize(int& width, int& height) override
    {
        width = desktopWidth;
        height = desktopHeight;
        return hasDesktop;
    }
    void popupMenu(const std::vector<sOSMenuItem>& items, int x, int y) override
    {
        lastMenu = items;
        record("menu open " + std::to_string(x) + " " + std::to_string(y));
    }
    void messageBox(const std::string& caption, const std::string& text, eOSMessageKind kind) override
    {
        record(std::string(kind == eOSMessageKind::error ? "message error " : "message information ") + caption +
               ": " + text);
    }
    void aboutBox(const sOSAboutBox& box) override
    {
        record("about " + box.caption + "|" + box.product + "|" + box.version + "|" + box.prompt + " " + box.address +
               "|" + std::to_string(box.icon));
    }
    bool openInShell(const std::string& target) override { return record("open " + target); }
    // Queued rather than called, so the handler finishes its current callback before the command
    // arrives.
    void postCommand(int id) override { posted_.push_back(id); }
    void destroyWindow() override
    {
        sOSMonitorEvents* events = events_;
        if (events == nullptr)
            return;
        // Timers go without "timer kill" lines, so those lines in the log stand for explicit
        // killTimer calls.
        timers_.clear();
        record("window destroy");
        events->onDestroy();
        // Cleared after onDestroy, so hasWindow is still true during that callback.
        events_ = nullptr;
    }
    void postQuit(int code) override
    {
        record("quit " + std::to_string(code));
        quit_ = true;
    }
    int runMessageLoop() override
    {
        // The session is the whole loop: it runs once and the loop returns, without looking at
        // quit_.
        if (session)
            session(*this);
        return 0;
    }

    // The user's side.
    void advance(long long millis)
    {
        // Fires timers in order of due time. With a period of 1000 set at 0, advance(2500) fires
        // at 1000 and 2000, then leaves the clock at 2500 and the next due time at 3000. Periods
        // must be above zero, or the due time would not move on and the loop would not end.
        const long long until = now_ + millis;
        for (;;) {
            deliverPosted();
            // -1 means nothing is due, so timer ids must not be negative.
            int due = -1;
            // One past the end, so a timer due exactly at until still fires. Among equal due times
            // the lowest id wins, as the map is sorted and the comparison is strict.
            long long at = until + 1;
            for (const auto& [id, timer] : timers_) {
                if (timer.due < at) {
                    at = timer.due;
                    due = id;
                }
            }
            if (due < 0 || events_ == nullptr)
                break;
            now_ = at;
            // Rescheduled before the callback, which may kill or reset this timer; done
            // afterwards, the lookup would bring a killed id back.
            timers_[due].due = now_ + timers_[due].period;
            events_->onTimer(due);
        }
        now_ = until;
    }
    bool tray(int mouseMessage)
    {
        const bool handled = events_ != nullptr && events_->onTrayNotify(mouseMessage);
        deliverPosted();
        return handled;
    }
    void command(int id)
    {
        if (events_ != nullptr)
            events_->onCommand(id);
        deliverPosted();
    }
    void close()
    {
        // Unlike tray and command, this does not drain the queue; commands posted from onClose
        // wait for the next call that does.
        if (events_ != nullptr)
            events_->onClose();
    }
    bool hasWindow() const { return events_ != nullptr; }
    bool quit() const { return quit_; }
    // The effects that begin with the prefix, in order.
    std::vector<std::string> effectsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& effect : effects) {
            if (effect.rfind(prefix, 0) == 0)
                found.push_back(effect);
        }
        return found;
    }

private:
    struct Timer {
        long long period = 0;
        long long due = 0;
    };
    static std::string line(int icon, const std::string& tip) { return std::to_string(icon) + " " + tip; }
    bool record(const std::string& effect)
    {
        // The constant true lets the overrides log and report success in one expression.
        effects.push_back(effect);
        return true;
    }
    void deliverPosted()
    {
        // The handler is checked again on each pass because a command may destroy the window; the
        // remaining commands then stay queued.
        while (!posted_.empty() && events_ != nullptr) {
            const int id = posted_.front();
            // Removed before the call, so a nested drain cannot run it twice. Commands posted by
            // the handler join the end and run in this same drain.
            posted_.pop_front();
            events_->onCommand(id);
        }
    }

    sOSMonitorEvents* events_ = nullptr;
    std::map<int, Timer> timers_;
    std::deque<int> posted_;
    long long now_ = 0;
    bool quit_ = false;
};
