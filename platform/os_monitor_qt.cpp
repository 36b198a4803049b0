#include "platform/os_monitor_desktop.h"
#include "platform/os_monitor_qt_state.h"
#include "platform/os_shell_open.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <clocale>
#include <cstdlib>

namespace {

// A notification area that starts with the session may come up a little
// after the monitor; it is given this long to appear.
constexpr int kTrayWaitSteps = 20;
constexpr int kTrayWaitStepMillis = 100;

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The window systems to try in turn. The last, a display of nothing, stands in
// when none answers, so that an unreachable display ends in the headless
// monitor rather than in Qt's abort.
std::string platformList()
{
    std::string list = environmentText("QT_QPA_PLATFORM");
    if (list.empty())
        list = environmentText("WAYLAND_DISPLAY").empty() ? "xcb" : "wayland;xcb";
    return list + ";offscreen";
}

bool waitForTray()
{
    for (int step = 0; step < kTrayWaitSteps; ++step) {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(kTrayWaitStepMillis);
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

std::unique_ptr<sOSMonitorUi> osOpenDesktopMonitorUi(std::string& reason) { return sOSMonitorQt::open(reason); }

sOSMonitorQt::sState::sState(const std::string& platforms)
    : arguments{"lwwsmon", "-platform", platforms}
{
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    app = std::make_unique<QApplication>(argc, argv.data());
    // Qt takes the user's locale for the C library; number conversions and
    // character classes stay in the "C" locale.
    std::setlocale(LC_ALL, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(osMonitorQtIcon(207));
    root = std::make_unique<QObject>();
    reportPath = environmentText("LWWS_MONITOR_UI_STATE");
    if (closeSignals.handle() >= 0) {
        closeNotifier = std::make_unique<QSocketNotifier>(closeSignals.handle(), QSocketNotifier::Read);
        QObject::connect(closeNotifier.get(), &QSocketNotifier::activated, root.get(), [this] {
            if (closeSignals.take())
                requestClose();
        });
    }
}

sOSMonitorQt::sState::~sState()
{
    // Every Qt object goes before the application object.
    closeNotifier.reset();
    timers.clear();
    tray.reset();
    root.reset();
    app.reset();
}

void sOSMonitorQt::sState::scheduleDelivery()
{
    QTimer::singleShot(0, root.get(), [this] { deliverQueued(); });
}

void sOSMonitorQt::sState::deliverQueued()
{
    while (modalDepth == 0 && events != nullptr && !quit && !posted.empty()) {
        const int command = posted.front();
        posted.pop_front();
        events->onCommand(command);
    }
    if (modalDepth == 0 && events != nullptr && !quit && closePending) {
        closePending = false;
        events->onClose();
    }
}

void sOSMonitorQt::sState::requestClose()
{
    closePending = true;
    if (modal != nullptr)
        modal->close();
    scheduleDelivery();
}

void sOSMonitorQt::sState::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    int message = 0;
    if (reason == QSystemTrayIcon::DoubleClick)
        message = osTrayLeftDoubleClick;
    else if (reason == QSystemTrayIcon::Context)
        message = osTrayRightButtonDown;
    // A click while a box is open is not for the icon's owner.
    if (message == 0 || modalDepth > 0 || events == nullptr)
        return;
    if (message == osTrayRightButtonDown) {
        clickPoint = QCursor::pos();
        clicked = true;
    }
    // The logic runs after the click's own handling, as a posted message does.
    QTimer::singleShot(0, root.get(), [this, message] {
        if (modalDepth == 0 && events != nullptr && !quit)
            events->onTrayNotify(message);
    });
}

std::unique_ptr<sOSMonitorQt> sOSMonitorQt::open(std::string& reason)
{
    const std::string display = environmentText("DISPLAY");
    const std::string wayland = environmentText("WAYLAND_DISPLAY");
    if (display.empty() && wayland.empty())
        return nullptr;
    const std::string name = wayland.empty() ? display : wayland;
    auto state = std::make_unique<sState>(platformList());
    if (QGuiApplication::platformName() == "offscreen") {
        reason = "display " + name + " cannot be opened";
        return nullptr;
    }
    if (!waitForTray()) {
        reason = "no notification area on display " + name;
        return nullptr;
    }
    return std::unique_ptr<sOSMonitorQt>(new sOSMonitorQt(std::move(state)));
}

sOSMonitorQt::sOSMonitorQt(std::unique_ptr<sState> state) : state_(std::move(state)) {}

sOSMonitorQt::~sOSMonitorQt() = default;

bool sOSMonitorQt::claimSingleInstance(const std::string& className)
{
    // A lock that cannot be had for any other reason does not keep the monitor from running.
    return state_->instanceLock.claim(className + ".lock") != eOSInstanceClaim::heldElsewhere;
}

bool sOSMonitorQt::createHiddenWindow(const std::string&, const std::string&, sOSMonitorEvents& events)
{
    if (state_->events != nullptr)
        return false;
    state_->events = &events;
    events.onCreate();
    return true;
}

bool sOSMonitorQt::trayAdd(int icon, const std::string& tip)
{
    sState& s = *state_;
    if (s.tray == nullptr) {
        s.tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(s.tray.get(), &QSystemTrayIcon::activated, s.root.get(),
                         [&s](QSystemTrayIcon::ActivationReason reason) { s.trayActivated(reason); });
    }
    if (!trayModify(icon, tip))
        return false;
    s.tray->show();
    s.report();
    return true;
}

bool sOSMonitorQt::trayModify(int icon, const std::string& tip)
{
    sState& s = *state_;
    const QIcon image = osMonitorQtIcon(icon);
    if (s.tray == nullptr || image.isNull())
        return false;
    s.tray->setIcon(image);
    s.tray->setToolTip(QString::fromStdString(tip));
    s.trayIcon = icon;
    s.report();
    return true;
}

bool sOSMonitorQt::trayRemove()
{
    sState& s = *state_;
    if (s.tray == nullptr || !s.tray->isVisible())
        return false;
    s.tray->hide();
    s.report();
    return true;
}

bool sOSMonitorQt::setTimer(int timerId, int millis)
{
    sState& s = *state_;
    if (s.events == nullptr || millis <= 0)
        return false;
    std::unique_ptr<QTimer>& timer = s.timers[timerId];
    if (timer == nullptr) {
        // Kept until the end, as a timer may be set again from its own tick.
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, s.root.get(), [&s, timerId] {
            if (s.events != nullptr && !s.quit)
                s.events->onTimer(timerId);
        });
    }
    // Qt's timers are periodic and never queue missed periods.
    timer->start(millis);
    return true;
}

bool sOSMonitorQt::killTimer(int timerId)
{
    auto found = state_->timers.find(timerId);
    if (found == state_->timers.end() || !found->second->isActive())
        return false;
    found->second->stop();
    return true;
}

bool sOSMonitorQt::desktopSize(int& width, int& height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    width = screen->geometry().width();
    height = screen->geometry().height();
    return true;
}

void sOSMonitorQt::popupMenu(const std::vector<sOSMenuItem>& items, int x, int y)
{
    sState& s = *state_;
    // A menu the icon opened opens where it was clicked: the notification
    // area may lie on any edge of the screen.
    const bool atClick = s.clicked;
    s.clicked = false;
    const int command = osMonitorQtRunMenu(s, items, atClick ? s.clickPoint : QPoint(x, y), !atClick);
    if (command != 0)
        postCommand(command);
}

void sOSMonitorQt::messageBox(const std::string& caption, const std::string& text, eOSMessageKind kind)
{
    osMonitorQtRunMessageBox(*state_, caption, text, kind);
}

void sOSMonitorQt::aboutBox(const sOSAboutBox& box) { osMonitorQtRunAboutBox(*state_, box); }

bool sOSMonitorQt::openInShell(const std::string& target) { return osOpenInShell(target); }

void sOSMonitorQt::postCommand(int commandId)
{
    state_->posted.push_back(commandId);
    state_->scheduleDelivery();
}

void sOSMonitorQt::destroyWindow()
{
    sState& s = *state_;
    sOSMonitorEvents* events = s.events;
    if (events == nullptr)
        return;
    for (auto& [id, timer] : s.timers)
        timer->stop();
    s.posted.clear();
    s.closePending = false;
    if (s.modal != nullptr)
        s.modal->close();
    events->onDestroy();
    s.events = nullptr;
    s.report();
}

void sOSMonitorQt::postQuit(int exitCode)
{
    state_->quit = true;
    state_->exitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

int sOSMonitorQt::runMessageLoop()
{
    // Without a window nothing could end the loop.
    if (!state_->quit && state_->events != nullptr)
        QApplication::exec();
    return state_->exitCode;
}
