/*
 * Runs the monitor as a text session: calls on the backend become output lines, while input lines,
 * close signals and timers become callbacks on the events object. createHiddenWindow must come
 * first, because timers are refused and nothing is delivered without a window. runMessageLoop then
 * waits in poll and delivers posted commands, a close, input and due timers in turn. It ends after
 * postQuit or once the window is gone. Callbacks may call back into this object, so the state is
 * checked again between deliveries.
 */
#include "platform/os_monitor_headless.h"

#include "platform/os_close_signals.h"
#include "platform/os_shell_open.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

// Each effect stays one line, whatever its texts hold.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

bool readNumber(const std::string& text, int& number)
{
    // Nine digits at most keep the value within int, so atoi cannot overflow. Signs and spaces are
    // refused too.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::atoi(text.c_str());
    return true;
}

}  // namespace

sOSMonitorHeadless::sOSMonitorHeadless(int inputHandle, int outputHandle)
    : input_(inputHandle), output_(outputHandle)
{
    // An output whose reader has gone fails the write instead of ending the monitor.
    std::signal(SIGPIPE, SIG_IGN);
}

sOSMonitorHeadless::~sOSMonitorHeadless() = default;

void sOSMonitorHeadless::emit(const std::string& line)
{
    // The newline is added after the cleaning, which would otherwise turn it into '?'.
    const std::string text = oneLine(line) + "\n";
    std::size_t done = 0;
    // A pipe may take only part of the line, so the rest is written in further turns.
    while (done < text.size()) {
        const ssize_t n = ::write(output_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // an output nobody reads loses the line, not the monitor
        done += static_cast<std::size_t>(n);
    }
}

bool sOSMonitorHeadless::claimSingleInstance(const std::string& className)
{
    // A lock that cannot be had for any other reason does not keep the monitor from running.
    return instanceLock_.claim(className + ".lock") != eOSInstanceClaim::heldElsewhere;
}

bool sOSMonitorHeadless::createHiddenWindow(const std::string&, const std::string& title, sOSMonitorEvents& events)
{
    // One window at a time; a second is refused until destroyWindow has run.
    if (events_ != nullptr)
        return false;
    // Set before onCreate, so that the callback can already start timers, which setTimer refuses
    // without a window.
    events_ = &events;
    emit("window create " + title);
    events.onCreate();
    return true;
}

bool sOSMonitorHeadless::trayAdd(int icon, const std::string& tip)
{
    emit("tray add " + std::to_string(icon) + " " + tip);
    return true;
}

bool sOSMonitorHeadless::trayModify(int icon, const std::string& tip)
{
    emit("tray modify " + std::to_string(icon) + " " + tip);
    return true;
}

bool sOSMonitorHeadless::trayRemove()
{
    emit("tray remove");
    return true;
}

bool sOSMonitorHeadless::setTimer(int timerId, int millis)
{
    if (events_ == nullptr || millis <= 0)
        return false;
    const std::chrono::milliseconds period(millis);
    // Setting an id that is already running replaces its period and starts the wait afresh.
    timers_[timerId] = sTimer{period, tClock::now() + period};
    emit("timer set " + std::to_string(timerId) + " " + std::to_string(millis));
    return true;
}

bool sOSMonitorHeadless::killTimer(int timerId)
{
    if (timers_.erase(timerId) == 0)
        return false;
    emit("timer kill " + std::to_string(timerId));
    return true;
}

bool sOSMonitorHeadless::desktopSize(int&, int&) { return false; }

void sOSMonitorHeadless::popupMenu(const std::vector<sOSMenuItem>& items, int x, int y)
{
    emit("menu open " + std::to_string(x) + " " + std::to_string(y));
    for (const sOSMenuItem& item : items) {
        // Command 0 marks a separator, so its text and flags are not printed.
        if (item.command == 0) {
            emit("menu separator");
            continue;
        }
        emit("menu item " + std::to_string(item.command) + (item.enabled ? " enabled" : " disabled") +
             (item.checked ? " checked " : " unchecked ") + item.text);
    }
    emit("menu end");
}

void sOSMonitorHeadless::messageBox(const std::string& caption, const std::string& text, eOSMessageKind kind)
{
    emit(std::string(kind == eOSMessageKind::error ? "message error " : "message information ") + caption + ": " +
         text);
}

void sOSMonitorHeadless::aboutBox(const sOSAboutBox& box)
{
    emit("about " + box.caption);
    emit("about " + box.product);
    emit("about " + box.version);
    emit("about " + box.prompt + " " + box.address);
}

bool sOSMonitorHeadless::openInShell(const std::string& target)
{
    emit("open " + target);
    return osOpenInShell(target);
}

// Only queued here; the command runs later from the message loop, not inside the caller.
void sOSMonitorHeadless::postCommand(int commandId) { posted_.push_back(commandId); }

void sOSMonitorHeadless::destroyWindow()
{
    sOSMonitorEvents* events = events_;
    if (events == nullptr)
        return;
    // Timers and commands left from before are dropped first, so none of them fires after the
    // window is gone. events_ stays set until onDestroy returns.
    timers_.clear();
    posted_.clear();
    emit("window destroy");
    events->onDestroy();
    events_ = nullptr;
}

void sOSMonitorHeadless::postQuit(int exitCode)
{
    // A repeated call prints no second line, but its exit code replaces the earlier one.
    if (!quit_)
        emit("quit " + std::to_string(exitCode));
    quit_ = true;
    exitCode_ = exitCode;
}

void sOSMonitorHeadless::handleLine(const std::string& line)
{
    if (events_ == nullptr)
        return;
    int number = 0;
    if (line == "tray dblclick")
        events_->onTrayNotify(osTrayLeftDoubleClick);
    else if (line == "tray rbutton")
        events_->onTrayNotify(osTrayRightButtonDown);
    else if (line == "close")
        events_->onClose();
    else if (line.rfind("command ", 0) == 0 && readNumber(line.substr(8), number))
        events_->onCommand(number);
    else
        emit("unknown " + line);
}

void sOSMonitorHeadless::deliverPosted()
{
    // Posted before the next line is read, as a window system queues them.
    while (!posted_.empty() && events_ != nullptr && !quit_) {
        const int command = posted_.front();
        // Taken off the queue before the call, since the callback may post more commands or clear
        // the queue by destroying the window.
        posted_.pop_front();
        events_->onCommand(command);
    }
}

void sOSMonitorHeadless::takeInput()
{
    char buffer[1024];
    const ssize_t n = ::read(input_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // The end of the input or a read error stops further reading. runMessageLoop then leaves the
    // handle out of its poll, which would otherwise keep waking at once.
    if (n <= 0) {
        inputOpen_ = false;
        return;
    }
    // A read can end in the middle of a line: "tray dbl" waits here until "click" and its newline
    // arrive.
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = pending_.find('\n'); end != std::string::npos && !quit_; end = pending_.find('\n')) {
        std::string line = pending_.substr(0, end);
        // The line leaves the buffer before it is handled, and a quit during handling stops the
        // loop with later lines unread.
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            handleLine(line);
        deliverPosted();
    }
    // A line with no end in sight is dropped, so the buffer stays small.
    if (pending_.size() > 4096)
        pending_.clear();
}

int sOSMonitorHeadless::millisToNextTimer() const
{
    // A negative timeout makes poll wait until a handle is ready.
    if (timers_.empty())
        return -1;
    auto next = tClock::time_point::max();
    for (const auto& [id, timer] : timers_)
        next = std::min(next, timer.due);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - tClock::now()).count();
    // The cast cuts fractions, so one is added to avoid waking just before the timer is due: 2.7
    // ms left becomes 2, then a wait of 3. An overdue timer gives 0, and a long wait is split into
    // turns of at most a minute.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

void sOSMonitorHeadless::fireDueTimers()
{
    // The ids are collected first because callbacks may add or erase timers, which could upset a
    // walk over the map.
    std::vector<int> due;
    const auto now = tClock::now();
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now)
            due.push_back(id);
    }
    for (int id : due) {
        auto found = timers_.find(id);
        // An earlier callback may have killed, replaced or destroyed it.
        if (quit_ || events_ == nullptr || found == timers_.end() || found->second.due > now)
            continue;
        // Periods missed while the loop was busy fire once.
        found->second.due = now + found->second.period;
        events_->onTimer(id);
    }
}

int sOSMonitorHeadless::runMessageLoop()
{
    sOSCloseSignals signals;
    while (!quit_) {
        deliverPosted();
        if (quit_)
            break;
        // poll ignores a negative descriptor, so closed input takes no part while signals and
        // timers go on.
        pollfd handles[2] = {{signals.handle(), POLLIN, 0}, {inputOpen_ ? input_ : -1, POLLIN, 0}};
        const int ready = ::poll(handles, 2, millisToNextTimer());
        // An interrupted poll is no failure; the turn goes on to the timers and polls again.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (handles[0].revents & POLLIN) != 0 && signals.take() && events_ != nullptr)
            events_->onClose();
        // Any event counts here, not just POLLIN, because a hang-up may come alone and takeInput
        // must read to notice the end.
        if (ready > 0 && !quit_ && handles[1].revents != 0)
            takeInput();
        if (!quit_)
            fireDueTimers();
        // Without a window, its timers and its input, nothing could end the loop.
        if (events_ == nullptr && !quit_)
            break;
    }
    return exitCode_;
}
