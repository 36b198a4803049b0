/*
 * Runs the one action a command line asks for and drives the server through its passes.
 * parseCommandLine completes the program path, reads the options, dispatches, and deletes the
 * application last, because the actions may use it. runServerLoop starts, runs and shuts down the
 * same application object for as long as beginPass agrees, and clears the server singletons after
 * each pass.
 */
#include "webserver/server_entry.h"

#include <cstdio>
#include <vector>

#include "foundation/system_log.h"
#include "platform/os_last_error.h"
#include "platform/os_program_path.h"
#include "platform/os_signals.h"
#include "webserver/command_line.h"
#include "webserver/web_server_app.h"

int printVersion()
{
    std::fputs("LWWServ version ", stdout);
    std::fputs(serverVersionText, stdout);
    // These are the date and time at which this source file was compiled, so a build that reuses
    // its object file keeps showing the older ones.
    std::fputs(" Compiled on " __DATE__ " at " __TIME__ "\n", stdout);
    return 0;
}

int printUsage()
{
    static const char* const lines[] = {
        "\nLWWServ\n",
        "Options:\n",
        "    -i Install as a service\n",
        "    -u Uninstall service\n",
        "    -c Run as a console application\n",
        "    -s Run as a service\n",
        "    -f Configuration file\n",
        "    -v version and build date\n",
        "    -h Display this message\n",
    };
    for (const char* line : lines) {
        std::fputs(line, stdout);
    }
    return 0;
}

int optionTest(const std::string&, const std::string&)
{
    return 0;
}

int parseCommandLine(int argc, const char* const* argv)
{
    std::vector<const char*> arguments(argv, argv + (argc > 0 ? argc : 0));
    // A program found through PATH has no folder in argv[0].
    std::string programPath;
    // arguments[0] is made to point into programPath, which must therefore stay unchanged while
    // the arguments are in use.
    if (!arguments.empty() && arguments[0] != nullptr) {
        programPath = osProgramPath(arguments[0]);
        arguments[0] = programPath.c_str();
    }
    sHTTPCommandLine line;
    readCommandLine(arguments, line);

    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    app->readOsVersion();
    int result = 0;
    switch (chooseAction(line)) {
    case ecommandaction::usage:
        result = printUsage();
        break;
    case ecommandaction::version:
        result = printVersion();
        break;
    case ecommandaction::test:
        result = optionTest(line.programPath, line.configPath);
        break;
    case ecommandaction::fail:
        result = 1;
        break;
    case ecommandaction::service:
        result = runAsNtService(line.programPath, line.configPath);
        break;
    case ecommandaction::install:
        osUnblockControlSignals();
        result = installService();
        break;
    case ecommandaction::uninstall:
        // It may wait long for the service to stop: Ctrl+C must still end it.
        osUnblockControlSignals();
        result = uninstallService();
        break;
    case ecommandaction::console:
        result = runAsConsole(line.programPath, line.configPath);
        break;
    }
    if (result > 0) {
        std::fputs("Operation Failure\n", stdout);
    }
    std::fflush(stdout);
    sHTTPWebServerApp::destroyInstance();
    return result;
}

bool runServerLoop(bool serviceMode)
{
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    bool failed = false;
    while (app->beginPass()) {
        // At a console the person who started the server sees why a start fails.
        sXPSystemLog::instance()->setErrorEcho(!serviceMode);
        const ereturnvalue started = app->start();
        // Switched off after a good and a failed start alike, so the echo covers the start alone
        // and not the run.
        sXPSystemLog::instance()->setErrorEcho(false);
        if (started == rvOK) {
            if (serviceMode) {
                // Reported only once the start has succeeded, and before run takes over this
                // thread.
                reportServiceStatus(4, 0, 0);
            }
            app->run();
            if (app->shutdown() != rvOK) {
                failed = true;
            }
        } else {
            // A failed start is not undone and not shut down.
            failed = true;
        }
        // Done after a failed pass too. The app pointer was fetched before the loop and is used
        // again by beginPass, so the application must not be among the objects destroyed here.
        destroyServerSingletons();
        // A failed start or shutdown ends the loop without asking beginPass again, even if a
        // restart is pending.
        if (failed) {
            break;
        }
    }
    return failed;
}

char* lastErrorText(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    // The code is read before the message is built, so that later system calls cannot replace it.
    const int code = osLastError();
    const std::string message = osErrorMessage(code);
    // The 14 covers " (0x", up to eight hex digits, ")" and the closing zero: 4 + 8 + 1 + 1. A
    // message of 20 characters thus needs a buffer of 34; with 33 the text is left empty and not
    // cut.
    if (!message.empty() && message.size() + 14 <= size) {
        std::snprintf(buffer, size, "%s (0x%x)", message.c_str(), static_cast<unsigned>(code));
    } else {
        buffer[0] = '\0';
    }
    return buffer;
}
