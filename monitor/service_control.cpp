/*
 * Runs the server as a system service: queries, starts and controls it through serviceManager_,
 * and installs or uninstalls it by running the server program itself. queryService brings
 * serverRunning_ up to date, and startService and controlService decide by that flag whether to
 * act. runServiceSetup waits for the set-up child, reloads the settings to learn the outcome, and
 * then reports it.
 */
#include "monitor/monitor_application.h"

#include "foundation/time_span.h"
#include "monitor/string_table.h"
#include "platform/os_monitor_ui.h"
#include "platform/os_service_manager.h"

namespace {

constexpr long long kSetupLimitSeconds = 60;

// Keeps the busy mark for as long as a service-manager call or a start is under way.
class sBusyMark {
public:
    explicit sBusyMark(bool& busy) : busy_(busy) { busy_ = true; }
    // Clears the flag whatever it held before, so two marks on one flag must not be nested.
    ~sBusyMark() { busy_ = false; }
    sBusyMark(const sBusyMark&) = delete;
    sBusyMark& operator=(const sBusyMark&) = delete;

private:
    bool& busy_;
};

}  // namespace

emondisplaystate sMonApplication::queryService()
{
    if (!isWindowsNT() || !runAsService_)
        return dsUnknown;
    sBusyMark mark(busy_);
    std::uint32_t state = 0;
    if (!serviceManager_->queryState(monServiceName, state))
        return dsError;
    switch (state) {
    case osServiceStopped:
        serverRunning_ = false;
        return dsNotRunning;
    case osServiceRunning:
        serverRunning_ = true;
        return dsRunning;
    case osServiceStopPending:
    case osServicePaused:
        // A paused or stopping service still counts as running, so startService refuses to start
        // it.
        serverRunning_ = true;
        return dsBusy;
    case osServiceStartPending:
    case osServiceContinuePending:
    case osServicePausePending:
        serverRunning_ = true;
        return dsStarting;
    default:
        // serverRunning_ keeps its last value here, as it does when the query fails.
        return dsUnknown;
    }
}

bool sMonApplication::startService()
{
    startedByMonitor_ = false;
    if (!isWindowsNT() || serverRunning_)
        return false;
    displayState_ = dsStarting;
    sBusyMark mark(busy_);
    return serviceManager_->start(monServiceName);
}

bool sMonApplication::controlService(bool stop)
{
    if (!isWindowsNT() || !serverRunning_)
        return false;
    // Shown for a stop as well as a restart, until the next computed state replaces it.
    displayState_ = dsStarting;
    sBusyMark mark(busy_);
    return serviceManager_->control(monServiceName, stop ? osServiceControlStop : osServiceControlRestart);
}

void sMonApplication::runServiceSetup(bool install)
{
    ereturnvalue ran = rvError;
    {
        // The mark ends with this block, before startService takes one of its own.
        sBusyMark mark(busy_);
        // A runner of its own: the server's runner keeps its child. Left
        // behind when it outlives the limit, the child goes on alone.
        sXPProcess setup;
        setup.redirect = false;
        setup.program = serverExePath_.text();
        setup.addArgument(install ? "-i" : "-u");
        setup.setTimeout(sXPTimeSpanSeconds(kSetupLimitSeconds));
        if (!setup.program.empty() && setup.program.front() != '"')
            ran = setup.start();
        // ran holds the start's result first and the whole run's result after it, so a failed
        // start is never waited for.
        if (ran == rvOK)
            ran = setup.runToCompletion();
    }
    if (!install) {
        // The monitor is in process mode now, whatever the outcome.
        settingsDirty_ = true;
        displayState_ = dsNotRunning;
        serverRunning_ = false;
        openStatusBlock();
    }
    bool succeeded = false;
    // A good exit is not enough: the reloaded settings must agree. If an install ends with rvOK
    // but runAsService_ is still false, it counts as failed. The reload has to come first in the
    // condition, since the comparison reads its result.
    if (ran == rvOK)
        succeeded = loadSettings(false, true) && runAsService_ == install;
    // The result is not used: the message tells of the installation, not of the start that follows
    // it.
    if (succeeded && install)
        startService();
    reportSetup(install, succeeded);
}

void sMonApplication::reportSetup(bool install, bool succeeded)
{
    if (ui_ == nullptr)
        return;
    const int text = install ? (succeeded ? strInstallDone : strInstallFailed)
                             : (succeeded ? strUninstallDone : strUninstallFailed);
    ui_->messageBox(string(strCaption), string(text), succeeded ? eOSMessageKind::information : eOSMessageKind::error);
}
