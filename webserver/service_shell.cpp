/*
 * Installs, removes and runs the server as a system service and answers the service manager's
 * controls. runAsNtService gives service_main to the dispatcher; service_main registers
 * service_ctrl, lets serviceRun report the start and run the server loop, and reports stopped once
 * that has returned. Every report goes through reportServiceStatus, which records it under a
 * mutex, so that an inquiry can be answered with the last one. Installing and removing talk to the
 * console and note the outcome in the registry.
 */
#include "webserver/server_entry.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/registry.h"
#include "platform/os_program_path.h"
#include "platform/os_service_manager.h"
#include "webserver/web_server_app.h"

namespace {

constexpr std::size_t kErrorTextSize = 256;

// What the service last reported, and the checkpoint counter, which starts at
// 1 with the program and is never reset. Reports come from the pass's thread
// and from the control handler's.
struct ServiceReport {
    std::mutex mutex;
    sOSServiceStatus status;
    std::uint32_t checkPoint = 1;
};

ServiceReport& report()
{
    // Built on first use, which the language makes once even when two threads arrive together.
    static ServiceReport r;
    return r;
}

std::uint32_t lastReportedState()
{
    std::lock_guard guard(report().mutex);
    return report().status.currentState;
}

void reportLast()
{
    // lastReportedState has released the mutex before reportServiceStatus locks it. std::mutex is
    // not recursive, so holding it across this call would deadlock.
    reportServiceStatus(lastReportedState(), 0, 0);
}

// The check every service action makes first.
bool refuseWithoutServices(sHTTPWebServerApp* app)
{
    if (app->isWindowsNT()) {
        return false;
    }
    printVersion();
    std::fputs("Error: Can only as a service on Windows NT,2000 or XP\n", stdout);
    return true;
}

// The format must hold one %s and no other conversion, since the error text is the only argument.
void printFailure(const char* format)
{
    char text[kErrorTextSize];
    std::printf(format, lastErrorText(text, sizeof text));
}

std::uint32_t queriedState(sOSServiceManager& manager)
{
    sOSServiceStatus status;
    // A failed query gives 0 in place of a state.
    return manager.queryStatus(serviceName, status) == 0 ? status.currentState : 0;
}

void waitASecond()
{
    // The progress dots end without a newline, so without a flush they could sit in the buffer
    // during the sleep.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

}  // namespace

bool reportServiceStatus(std::uint32_t state, std::uint32_t exitCode, std::uint32_t waitHint)
{
    sOSServiceStatus status;
    {
        std::lock_guard guard(report().mutex);
        sOSServiceStatus& s = report().status;
        s.currentState = state;
        // While the service is starting no control is accepted; in every other state a stop is.
        s.controlsAccepted = state == osServiceStartPending ? 0 : osServiceAcceptStop;
        s.exitCode = exitCode;
        s.serviceExitCode = 0;
        s.waitHint = waitHint;
        if (state == osServiceRunning || state == osServiceStopped) {
            s.checkPoint = 0;
        } else {
            // States other than running and stopped take the next number. A start-pending report
            // takes 1 and a later stop-pending one 2, even with a running report, which carries 0,
            // between them.
            s.checkPoint = report().checkPoint++;
        }
        // Copied so that the mutex is free again before setStatus is called.
        status = s;
    }
    return sOSServiceDispatcher::setStatus(status) == 0;
}

int installService()
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    if (refuseWithoutServices(app)) {
        return 1;
    }
    std::string programFile;
    if (!osExecutablePath(programFile)) {
        char text[kErrorTextSize];
        std::printf("Unable to install %s - %s\n", serviceDisplayName, lastErrorText(text, sizeof text));
        return 1;
    }
    sOSServiceManager manager;
    if (manager.open(true) != 0) {
        printFailure("OpenSCManager failed - %s\n");
        return 1;
    }
    sOSServiceConfig config;
    config.name = serviceName;
    config.displayName = serviceDisplayName;
    config.programPath = programFile;
    if (manager.createService(config) != 0) {
        printFailure("CreateService failed - %s\n");
        return 1;
    }
    std::printf("%s installed.\n", serviceDisplayName);
    // Written only once the service exists, as uninstallService clears it only after the deletion,
    // so a failed attempt leaves the value as it was.
    regWriteDword(lwwsRegistryKey, 1, regValueRunAsService);
    return 0;
}

int uninstallService()
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    if (refuseWithoutServices(app)) {
        return 1;
    }
    sOSServiceManager manager;
    if (manager.open(true) != 0) {
        printFailure("OpenSCManager failed - %s\n");
        return 1;
    }
    if (manager.openService(serviceName) != 0) {
        printFailure("OpenService failed - %s\n");
        return 1;
    }
    sOSServiceStatus status;
    // When the stop control is not accepted, for instance because the service is not running, the
    // waiting is skipped and the deletion follows at once.
    if (manager.controlService(serviceName, osServiceControlStop, status) == 0) {
        std::printf("Stopping %s.", serviceDisplayName);
        waitASecond();
        // Asks once a second for as long as the stop is pending; any other state ends the wait,
        // and the query after the loop tells which message fits.
        while (queriedState(manager) == osServiceStopPending) {
            std::fputs(".", stdout);
            waitASecond();
        }
        if (queriedState(manager) == osServiceStopped) {
            std::printf("\n%s stopped.\n", serviceDisplayName);
        } else {
            std::printf("\n%s failed to stop.\n", serviceDisplayName);
        }
    }
    // Reached whether or not the service stopped.
    if (manager.deleteService(serviceName) != 0) {
        printFailure("DeleteService failed - %s\n");
        return 1;
    }
    std::printf("%s removed.\n", serviceDisplayName);
    regWriteDword(lwwsRegistryKey, 0, regValueRunAsService);
    return 0;
}

int runAsNtService(const std::string& programPath, const std::string& configPath)
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    if (refuseWithoutServices(app)) {
        return 1;
    }
    // The paths are set before the dispatcher runs, because the server starts inside service_main.
    // An empty configPath leaves the application's own in place.
    app->setProgramPath(programPath, true);
    if (!configPath.empty()) {
        app->setConfigPath(configPath);
    }
    // Returns at once when the service manager did not start this process.
    sOSServiceDispatcher::run(serviceName, [] { service_main(0, nullptr); });
    return 0;
}

void service_main(int argc, char** argv)
{
    // Without a handler the manager could not control the service, so the server is not started.
    if (sOSServiceDispatcher::registerControlHandler(serviceName, service_ctrl) != 0) {
        return;
    }
    {
        std::lock_guard guard(report().mutex);
        // Clears what an earlier report left; the checkpoint counter beside it goes on.
        report().status = sOSServiceStatus{};
        report().status.controlsAccepted = osServiceAcceptStop;
    }
    serviceRun(argc, argv);
    // Sent after the server loop has returned, so the manager does not see stopped while the
    // server is still closing down.
    reportServiceStatus(osServiceStopped, 0, 0);
}

int serviceRun(int, char**)
{
    // Allows 60 seconds for the start. If the manager cannot be told, the server loop is not
    // entered.
    if (!reportServiceStatus(osServiceStartPending, 0, 60000)) {
        return 0;
    }
    return runServerLoop(true) ? 1 : 0;
}

void service_ctrl(std::uint32_t control)
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    switch (control) {
    case osServiceControlStop:
    case osServiceControlShutdown:
        // Reported before the request, so the manager knows of the stop before the loop begins to
        // end. The handler does not wait for it; service_main sends the final report.
        reportServiceStatus(osServiceStopPending, 0, 30000);
        app->requestStop();
        break;
    case osServiceControlPause:
        if (!app->isPaused()) {
            reportServiceStatus(osServicePausePending, 0, 30);
            app->requestPause();
            reportServiceStatus(osServicePaused, 0, 0);
        }
        break;
    case osServiceControlContinue:
        if (app->isPaused()) {
            reportServiceStatus(osServiceContinuePending, 0, 30);
            app->requestResume();
            reportServiceStatus(osServiceRunning, 0, 0);
        }
        break;
    case osServiceControlInterrogate:
        if (app->isPaused()) {
            reportServiceStatus(osServicePaused, 0, 0);
        } else if (app->isStopped()) {
            // The last report may be stop-pending or stopped, and running would contradict it, so
            // it is repeated.
            reportLast();
        } else {
            reportServiceStatus(osServiceRunning, 0, 0);
        }
        break;
    case osServiceControlRestart:
        // Ignored after a stop. Otherwise the pass ends with another to follow in the same
        // process, so the service still counts as running.
        if (!app->isStopped()) {
            app->restart();
            reportServiceStatus(osServiceRunning, 0, 0);
        }
        break;
    default:
        // An unknown control changes nothing, but the manager still gets the current state.
        reportLast();
        break;
    }
}
