/*
 * Runs the tray monitor: monitorMain prepares the application object, makes the hidden window and
 * stays in the message loop until the window is destroyed. Each timer tick finishes the set-up if
 * needed, redraws the tray icon when the state has changed and arms the timer again with a period
 * that suits the state. Menu commands are passed on to the application object. cleanUp saves the
 * settings and destroys that object, so the timer, tray and command handlers return early once
 * cleanedUp_ is set.
 */
#include "monitor/monitor_window.h"

#include "monitor/display_state.h"
#include "monitor/monitor_application.h"

namespace {

// Texts read for the tray hold at most 99 characters; the tray keeps 63 of them.
constexpr std::size_t kStringLimit = 99;
constexpr std::size_t kTipLimit = 63;

}  // namespace

sMonMonitorWindow::sMonMonitorWindow(sOSMonitorUi& ui, const sMonProgramInstance& program)
    : ui_(ui), program_(program), lastShown_(monNoStateShown)
{
}

// The window system of the port needs no class; what the class gave (icons,
// cursor, background, menu 209) belongs to a window that is never shown.
bool sMonMonitorWindow::registerWindowClass()
{
    classRegistered_ = true;
    return true;
}

bool sMonMonitorWindow::previousInstanceExists() { return !ui_.claimSingleInstance(monWindowClass); }

bool sMonMonitorWindow::initInstance()
{
    // The claim comes before the window and the icon, so a second monitor leaves without showing
    // anything in the tray.
    if (previousInstanceExists())
        return false;
    sMonApplication* app = sMonApplication::instance();
    if (!ui_.createHiddenWindow(monWindowClass, app->string(strWindowTitle), *this))
        return false;
    // The result is kept because removeTrayIcon may only take away an icon that was really added.
    iconAdded_ = ui_.trayAdd(monFirstTrayIcon, monFirstTip);
    return true;
}

void sMonMonitorWindow::onCreate() { armFirstTimer(); }

void sMonMonitorWindow::onClose()
{
    cleanUp();
    ui_.destroyWindow();
}

void sMonMonitorWindow::onDestroy()
{
    cleanUp();
    ui_.postQuit(0);
}

void sMonMonitorWindow::onTimer(int timerId)
{
    if (timerId == monTimerId)
        onTimerTick();
}

bool sMonMonitorWindow::onTrayNotify(int mouseMessage)
{
    if (cleanedUp_)
        return false;
    switch (mouseMessage) {
    case osTrayLeftDoubleClick:
        // Posted instead of shown here, so the About box opens from onCommand and not inside the
        // tray notification.
        ui_.postCommand(cmdAbout);
        return true;
    case osTrayRightButtonDown:
        openPopupMenu();
        return true;
    default:
        return false;
    }
}

void sMonMonitorWindow::onCommand(int commandId)
{
    if (cleanedUp_)
        return;
    sMonApplication* app = sMonApplication::instance();
    switch (commandId) {
    case cmdAbout:
        showAboutBox();
        break;
    case cmdExit:
        // No clean-up is needed here, as onDestroy does it before it ends the message loop.
        ui_.destroyWindow();
        break;
    case cmdAdministration:
        app->openAdministration();
        break;
    case cmdStatistics:
        app->openStatistics();
        break;
    case cmdStartServer:
        app->startServer();
        break;
    case cmdStopServer:
        app->stopServer();
        break;
    case cmdRestartServer:
        app->restartServer();
        break;
    case cmdHelp:
        app->openHelp();
        break;
    case cmdHomePage:
        app->openHomePage();
        break;
    case cmdStartOnBootup:
        app->flipStartOnBootup();
        break;
    case cmdStartOnRun:
        app->flipStartOnMonitor();
        break;
    case cmdInstallService:
        app->installService();
        break;
    case cmdUninstallService:
        app->uninstallService();
        break;
    default:
        break;
    }
}

void sMonMonitorWindow::onTimerTick()
{
    if (cleanedUp_)
        return;
    sMonApplication* app = sMonApplication::instance();
    if (!app->initialised())
        app->firstTickSetup();
    updateTrayIcon();
    // The period follows the state just shown: 6000 ms while the server runs, 1000 ms while it
    // starts. Before anything was drawn lastShown_ is 7, which has no look and gives 2000 ms.
    armTimer(monTimerPeriod(lastShown_));
}

void sMonMonitorWindow::armTimer(int millis)
{
    // The first arming has no earlier timer to kill; later ones replace the timer under the same
    // id.
    if (!firstArming_)
        ui_.killTimer(monTimerId);
    firstArming_ = false;
    ui_.setTimer(monTimerId, millis);
}

void sMonMonitorWindow::armFirstTimer() { armTimer(monFirstTimerMillis); }

std::string sMonMonitorWindow::tipText(int icon) const
{
    // Tip ids lie 39 below icon ids: icon 251 (running) gives string 212.
    const std::string_view* text = findStringResource(program_.strings, icon - monTipOffset);
    std::string tip = text != nullptr ? std::string(text->substr(0, kStringLimit)) : "Error";
    return tip.substr(0, kTipLimit);
}

void sMonMonitorWindow::updateTrayIcon()
{
    // updating_ drops a call that arrives while the state is still being computed or drawn.
    if (updating_ || cleanedUp_)
        return;
    updating_ = true;
    const emondisplaystate state = sMonApplication::instance()->computeDisplayState();
    const sMonDisplayLook* look = monDisplayLook(state);
    // lastShown_ moves only together with a redraw, so an unchanged state costs no tray call.
    if (state != lastShown_ && look != nullptr) {
        ui_.trayModify(look->icon, tipText(look->icon));
        lastShown_ = state;
    }
    updating_ = false;
}

void sMonMonitorWindow::removeTrayIcon()
{
    if (iconAdded_)
        ui_.trayRemove();
    iconAdded_ = false;
}

void sMonMonitorWindow::cleanUp()
{
    removeTrayIcon();
    // onClose cleans up and then destroys the window, which can bring onDestroy here a second
    // time; the application object must be shut down only once.
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    // The settings are saved from the object, so shutdown has to run before it is destroyed.
    sMonApplication::instance()->shutdown();
    sMonApplication::destroyInstance();
}

void sMonMonitorWindow::showAboutBox()
{
    sOSAboutBox box;
    box.icon = monAboutIcon;
    box.caption = monAboutCaption;
    box.product = monAboutProduct;
    box.version = monAboutVersion;
    box.prompt = monAboutPrompt;
    box.address = monHomePage;
    ui_.aboutBox(box);
}

int monitorMain(sOSMonitorUi& ui, const sMonProgramInstance& program)
{
    sMonApplication* app = sMonApplication::instance();
    app->setUi(&ui);
    app->readOsVersion();
    // Must precede initInstance, which takes the window title from the loaded strings.
    app->loadStrings(program);
    int exitCode = 0;
    {
        // The inner block ends the window's life before the application object is destroyed.
        sMonMonitorWindow window(ui, program);
        window.registerWindowClass();
        if (window.initInstance())
            exitCode = ui.runMessageLoop();
    }
    // A monitor that never had a window (another one runs) saves nothing.
    sMonApplication::destroyInstance();
    return exitCode;
}
