/*
 * Runs the server in the foreground and turns operating system signals into pause, resume and stop
 * requests. The watcher hands a signal to onConsoleSignal, which translates it into a console
 * event, and consoleCtrlHandler passes the matching request to the one application object.
 */
#include "webserver/server_entry.h"

#include "platform/os_signals.h"
#include "webserver/web_server_app.h"

namespace {

// The signals that stand in for the console's events.
void onConsoleSignal(eOSSignal signal, int)
{
    switch (signal) {
    case eOSSignal::interrupt:
        consoleCtrlHandler(consoleEventCtrlC);
        break;
    case eOSSignal::quit:
        consoleCtrlHandler(consoleEventCtrlBreak);
        break;
    case eOSSignal::hangUp:
        consoleCtrlHandler(consoleEventClose);
        break;
    case eOSSignal::terminate:
        consoleCtrlHandler(consoleEventShutdown);
        break;
    case eOSSignal::control:
        break;
    }
}

}  // namespace

bool consoleCtrlHandler(int event)
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    switch (event) {
    case consoleEventCtrlC:
        // The same key toggles: the first press pauses, the next resumes. Stopping takes one of
        // the events below.
        if (app->isPaused()) {
            app->requestResume();
        } else {
            app->requestPause();
        }
        return true;
    case consoleEventCtrlBreak:
    case consoleEventClose:
    case consoleEventShutdown:
        app->requestStop();
        return true;
    case consoleEventLogoff:
        // Reported as handled without a request, so the server outlives a logoff.
        return true;
    default:
        return false;
    }
}

int runAsConsole(const std::string& programPath, const std::string& configPath)
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    app->setProgramPath(programPath, true);
    if (!configPath.empty()) {
        app->setConfigPath(configPath);
    }
    // A local object, so the watcher exists until runServerLoop has returned.
    sOSSignalWatcher watcher;
    watcher.start(onConsoleSignal);
    return runServerLoop(false) ? 1 : 0;
}
