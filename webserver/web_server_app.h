#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/date_time.h"
#include "foundation/service_application.h"

class sXPConfigFile;
class sXPServerModule;
class sXPStatusBlock;
class sHTTPMonitorCommandThread;
class sHTTPServerModule;

// The application of the lwwserv program, one per process: it makes the
// server-wide singletons and the two modules (the script host, when a script
// link is registered, then the HTTP module), finds the server root and the
// configuration, publishes the server's state in the status block shared with
// the tray monitor, runs the run loop on the pass's thread and stops it all.
class sHTTPWebServerApp : public sXPServiceApplication {
public:
    // Made on the first call, by the main thread before any other thread exists.
    static sHTTPWebServerApp* instance();
    static void destroyInstance();

    ~sHTTPWebServerApp() override;

    void readServerRoot() override;
    ereturnvalue openSystemLog() override;
    ereturnvalue loadConfig() override;
    ereturnvalue startServer() override;
    ereturnvalue stopServer() override;
    ereturnvalue runLoop() override;
    std::string configFileName() override;
    // A stop also cancels a restart asked for earlier in the pass.
    void stop() override;

    bool keepRunning();
    // Opens the next pass when one is due; false ends the pass loop.
    bool beginPass();
    // Asks for a stop after which the pass loop runs a new pass.
    ereturnvalue restart();
    // A blank date while no pass runs.
    ereturnvalue startTime(sXPDateTime& date);
    // 1 when the named site listens, 18 when it does not, 20 for an unknown name.
    ereturnvalue siteStatus(const std::string& siteName);
    ereturnvalue collectStats(std::map<std::string, int>& stats);
    // Puts the stored Admin port into the document (not counted as an edit).
    bool applyAdminPort(sXPConfigFile& config);
    // Stores the document's Admin port when it is a new positive number.
    bool storeAdminPort(sXPConfigFile& config);
    void readOsVersion();
    bool isWindowsNT();

    // The script host module, or null when none was made.
    sXPServerModule* scriptHost() { return scriptHostModule; }
    sHTTPServerModule* httpServer() { return httpModule; }

private:
    sHTTPWebServerApp();
    void writeState(int state);

    bool keepRunningFlag = true;
    sXPDateTime startedAt;
    std::int32_t adminPort = 0;
    std::string logName = "system.log";
    std::uint32_t osMajor = 0;
    std::uint32_t osMinor = 0;
    std::uint32_t osBuild = 0;
    std::uint32_t osPlatformId = 0;
    sHTTPServerModule* httpModule = nullptr;
    sXPServerModule* scriptHostModule = nullptr;
    std::unique_ptr<sXPStatusBlock> statusBlock;
    std::unique_ptr<sHTTPMonitorCommandThread> monitorThread;
};

// Deletes the statistics, file cache, settings, access control and
// configuration editor singletons and resets the MIME table to its built-in
// types; the next pass makes them anew.
void destroyServerSingletons();
