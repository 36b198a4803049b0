/*
 * Owns the server's modules and their shared objects, and takes the process through its passes.
 * loadConfig hands the settings to the application and then to the modules; startServer, runLoop
 * and stopServer carry one pass from opening the sockets to closing the status block. beginPass
 * allows a pass only while keepRunningFlag is set, which restart does and stop undoes. The lock
 * guards that flag, the start time and the admin port, which other threads may ask for or change.
 */
#include "webserver/web_server_app.h"

#include <mutex>

#include "foundation/config_file.h"
#include "foundation/environment.h"
#include "foundation/registry.h"
#include "foundation/server_module.h"
#include "foundation/signal_event.h"
#include "foundation/status_block.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "foundation/winsock.h"
#include "platform/os_version.h"
#include "webserver/access_control.h"
#include "webserver/file_cache.h"
#include "webserver/http_server_module.h"
#include "webserver/mime_table.h"
#include "webserver/monitor_command_thread.h"
#include "webserver/script_link.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"
#include "webserver/web_site.h"

namespace {

sHTTPWebServerApp* theApp = nullptr;

const std::string kAdminContextType = "Website";
const std::string kAdminSiteName = "Admin";
const std::string kServerPortKey = "ServerPort";

// Passes of the run loop lie at least this far apart. Every thread's end sets
// the event, and a busy server ends a connection thread every few
// microseconds: waking the loop for each costs the connections more than the
// passes are worth. A stop or a pause waits at most this long for its pass.
const sXPTimeSpanMillis kPassSpacing(1);

// Called by the constructor and again by startServer, so these are asked for before the modules
// start, even if destroyServerSingletons has run since.
void createServerSingletons()
{
    sHTTPServerStats::instance();
    sHTTPFileCache::instance();
    sHTTPServerSettings::instance();
    sHTTPAccessControl::instance();
}

}  // namespace

sHTTPWebServerApp* sHTTPWebServerApp::instance()
{
    // Created on first use without a lock, so the first call belongs before other threads start.
    if (theApp == nullptr) {
        theApp = new sHTTPWebServerApp();
    }
    return theApp;
}

void sHTTPWebServerApp::destroyInstance()
{
    delete theApp;
    theApp = nullptr;
}

sHTTPWebServerApp::sHTTPWebServerApp()
{
    sXPWinsock::instance();
    createServerSingletons();
    statusBlock = std::make_unique<sXPStatusBlock>();
    // The thread gets a plain pointer to the status block, which must therefore outlive it.
    monitorThread = std::make_unique<sHTTPMonitorCommandThread>(statusBlock.get());
    // The script host comes first, so every fan-out reaches it before the HTTP
    // module and the shutdown reaches it last.
    if (sHTTPScriptLink* link = scriptLink()) {
        scriptHostModule = link->createScriptHost();
        if (scriptHostModule != nullptr) {
            addModule(scriptHostModule);
            setActiveScriptHost(scriptHostModule);
        }
    }
    httpModule = new sHTTPServerModule();
    addModule(httpModule);
}

sHTTPWebServerApp::~sHTTPWebServerApp()
{
    // The thread goes before the block it points to.
    monitorThread.reset();
    statusBlock.reset();
    // Cleared before the modules are deleted, so the active script host does not point to a
    // deleted module.
    setActiveScriptHost(nullptr);
    deleteModules();
    if (sXPWinsock* winsock = sXPWinsock::instance()) {
        winsock->cleanup();
    }
    sXPWinsock::destroyInstance();
}

void sHTTPWebServerApp::readServerRoot()
{
    std::string root;
    // A missing or empty registry value leaves the server root as it was.
    if (regReadString(lwwsRegistryKey, &root, regValueServerRoot) && !root.empty()) {
        serverRoot = root;
    }
}

ereturnvalue sHTTPWebServerApp::openSystemLog()
{
    // An empty folder name is not created but becomes "." below. When a named folder cannot be
    // made, the log is left untouched.
    if (!logsDir.text().empty() && logsDir.ensureDirectory() != rvOK) {
        return rvFileError;
    }
    sXPSystemLog* log = sXPSystemLog::instance();
    log->setFileName(logName);
    if (logsDir.text().empty()) {
        logsDir = ".";
    }
    log->open(logsDir.text());
    return rvOK;
}

std::string sHTTPWebServerApp::configFileName()
{
    return "lwws.conf";
}

ereturnvalue sHTTPWebServerApp::loadConfig()
{
    sXPConfigFile config;
    std::string errorText;
    ereturnvalue result = config.load(configFile.text(), errorText);

    std::uint32_t storedPort = 0;
    // Read even when the file failed to load; with nothing stored the port stays 0, which
    // applyAdminPort takes as none.
    regReadDword(lwwsRegistryKey, storedPort, regValueAdminSitePort);
    {
        std::lock_guard guard(lock);
        adminPort = static_cast<std::int32_t>(storedPort);
    }
    // Done before the modules read their settings, so the Admin site gets the stored port and not
    // the file's.
    applyAdminPort(config);

    sHTTPScriptLink* link = scriptLink();
    if (result == rvOK) {
        if (link != nullptr) {
            link->setConfigEditorPath(configFile.text());
        }
        std::string value;
        // Paths written with '\' as separator still name the same folders.
        if (config.getSetting("ServerRoot", value) == rvOK && !value.empty()) {
            serverRoot = value;
            serverRoot.toBackslashes();
        }
        if (config.getSetting("LogPath", value) == rvOK && !value.empty()) {
            logsDir = value;
            logsDir.toBackslashes();
        }
        // The level takes effect at once, while the log's folder and name are only kept here until
        // openSystemLog uses them.
        if (config.getSetting("LogLevel", value) == rvOK) {
            sXPSystemLog::instance()->setLevelName(value);
        }
        if (config.getSetting("LogName", value) == rvOK) {
            logName = value;
        }
        // Each step runs only if the one before it succeeded: settings first, then the
        // directories, then the check of the result.
        result = applyModuleSettings(config, errorText);
        if (result == rvOK) {
            result = layoutModuleDirectories();
        }
        if (result == rvOK) {
            result = checkModules();
        }
        if (result == rvOK) {
            return rvOK;
        }
    } else if (link != nullptr) {
        link->setConfigEditorPath("");
    }
    // A failed load and a failed module step both end here; success has returned above.
    sXPSystemLog::instance()->log(logCritical, "Config file", errorText);
    return result;
}

void sHTTPWebServerApp::writeState(int state)
{
    statusBlock->setState(static_cast<eserverstate>(state));
    statusBlock->write(false);
}

ereturnvalue sHTTPWebServerApp::startServer()
{
    createServerSingletons();
    statusBlock->open();
    // The modules need working sockets, so when this fails none is started and the state becomes
    // ssError.
    ereturnvalue result = sXPWinsock::instance()->init();
    if (result == rvOK) {
        result = startModules();
    } else {
        sXPSystemLog::instance()->log(logCritical, "Error initialising sockets", "");
    }
    writeState(result == rvOK ? ssRunning : ssError);
    std::lock_guard guard(lock);
    startedAt.setNow();
    return result;
}

ereturnvalue sHTTPWebServerApp::runLoop()
{
    monitorThread->prepareForPass();
    monitorThread->start();
    ereturnvalue result = rvOK;
    for (;;) {
        result = checkModulesRunning();
        if (result != rvOK) {
            break;
        }
        if (isStopped()) {
            // Marks an end that was asked for, as opposed to the failure codes that leave the loop
            // at the other two breaks.
            result = rvEmpty;
            break;
        }
        // A pause skips only the modules' work; the check that they run and the test for a stop go
        // on.
        if (!isPaused()) {
            result = runModuleSteps();
            if (result != rvOK) {
                break;
            }
        }
        sXPSignalEvent::getGlobal().wait();
        // Sleeping after the wake-up lets further signals gather, and holds the loop to about 1000
        // passes a second at most.
        sleepMillis(kPassSpacing);
    }
    return result;
}

ereturnvalue sHTTPWebServerApp::stopServer()
{
    // The HTTP module ends before the stopped state is published, and before shutdownModules
    // reaches the script host that it may still be using.
    httpModule->shutdown();
    writeState(ssStopped);
    {
        std::lock_guard guard(lock);
        startedAt.clear();
    }
    shutdownModules();
    sXPProcessEnvironment::destroyInstance();
    monitorThread->requestExit();
    // The body has been woken; it ends before the block it waits on is closed,
    // so the next pass starts a fresh one.
    monitorThread->stop();
    statusBlock->close();
    return rvOK;
}

bool sHTTPWebServerApp::keepRunning()
{
    std::lock_guard guard(lock);
    return keepRunningFlag;
}

bool sHTTPWebServerApp::beginPass()
{
    // One step under the lock, so a stop between the check and the new pass
    // still ends it.
    std::lock_guard guard(lock);
    if (!keepRunningFlag) {
        return false;
    }
    // The permission is used up by the pass it allows. After one restart this returns true once;
    // without another, the next call returns false.
    keepRunningFlag = false;
    // The restart that led here also set the stop request, which would end the new pass at its
    // first test if it stayed.
    clearRequests();
    return true;
}

void sHTTPWebServerApp::stop()
{
    std::lock_guard guard(lock);
    // Also takes back a restart asked for earlier in this pass: the loop ends either way, but
    // beginPass then refuses another.
    keepRunningFlag = false;
    sXPServiceApplication::stop();
}

ereturnvalue sHTTPWebServerApp::restart()
{
    std::lock_guard guard(lock);
    // After a stop in the same pass the stop stands.
    if (!stopped) {
        // A restart is a stop with the flag set. The base class's stop is called because this
        // class's own would clear the flag.
        sXPServiceApplication::stop();
        keepRunningFlag = true;
    }
    return rvOK;
}

ereturnvalue sHTTPWebServerApp::startTime(sXPDateTime& date)
{
    std::lock_guard guard(lock);
    date = startedAt;
    return rvOK;
}

// An unknown name returns the lookup's own code, so rvFailed means a site that is known but not
// listening.
ereturnvalue sHTTPWebServerApp::siteStatus(const std::string& siteName)
{
    sHTTPWebSite* site = nullptr;
    const ereturnvalue r = sHTTPServerSettings::instance()->siteByName(siteName, site);
    if (r != rvOK) {
        return r;
    }
    return site != nullptr && site->isListening() ? rvOK : rvFailed;
}

ereturnvalue sHTTPWebServerApp::collectStats(std::map<std::string, int>& stats)
{
    std::lock_guard guard(lock);
    stats.clear();
    int bytesHeld = 0;
    int entries = 0;
    int hits = 0;
    int memoryHits = 0;
    int peakBytes = 0;
    int flushes = 0;
    // If the cache gives no numbers, its keys are absent rather than 0; the traffic counters are
    // added to the same map either way.
    if (sHTTPFileCache::instance()->counters(bytesHeld, entries, hits, memoryHits, peakBytes, flushes) == rvOK) {
        stats["CacheMemSize"] = bytesHeld;
        stats["NumCacheItems"] = entries;
        stats["numHits"] = hits;
        stats["numCacheHits"] = memoryHits;
        stats["MaxCacheMemSize"] = peakBytes;
        stats["CacheFlushes"] = flushes;
    }
    sHTTPServerStats::instance()->exportCounters(stats);
    return rvOK;
}

bool sHTTPWebServerApp::applyAdminPort(sXPConfigFile& config)
{
    std::lock_guard guard(lock);
    if (adminPort <= 0) {
        return false;
    }
    std::string value;
    const std::string wanted = std::to_string(adminPort);
    // Only an existing setting is replaced, so a file without an Admin site does not gain one.
    // With 8081 stored and "8080" in the file, the setting becomes "8081"; with "8081" there
    // already, nothing changes.
    if (config.getTypeSetting(kAdminContextType, kAdminSiteName, kServerPortKey, value) != rvOK || value == wanted) {
        return false;
    }
    config.setTypeSetting(kAdminContextType, kAdminSiteName, kServerPortKey, wanted);
    // The stored port is not the user's edit of the file.
    config.setEdited(false);
    return true;
}

// The way back from applyAdminPort: a port changed in the configuration goes to the registry, from
// where the next loadConfig reads it. An unchanged port is not written again.
bool sHTTPWebServerApp::storeAdminPort(sXPConfigFile& config)
{
    std::lock_guard guard(lock);
    std::string value;
    if (config.getTypeSetting(kAdminContextType, kAdminSiteName, kServerPortKey, value) != rvOK || value.empty() ||
        value == std::to_string(adminPort)) {
        return false;
    }
    const int port = strToInt(value);
    // Text that gives no positive number is dropped, and the stored port stays.
    if (port <= 0) {
        return false;
    }
    adminPort = port;
    regWriteDword(lwwsRegistryKey, static_cast<std::uint32_t>(port), regValueAdminSitePort);
    return true;
}

void sHTTPWebServerApp::readOsVersion()
{
    sOSVersion version;
    // If the version cannot be read, the earlier values stay.
    if (osReadVersion(version)) {
        osMajor = version.major;
        osMinor = version.minor;
        osBuild = version.build;
        osPlatformId = version.platformId;
    }
}

bool sHTTPWebServerApp::isWindowsNT()
{
    // Rests on what readOsVersion stored, so that has to run before any service action asks.
    return osPlatformId == osPlatformWithServices;
}

// Pointers from the instance() calls end here, so whatever uses them must have finished.
void destroyServerSingletons()
{
    sHTTPServerStats::destroyInstance();
    sHTTPFileCache::destroyInstance();
    sHTTPServerSettings::destroyInstance();
    sHTTPAccessControl::destroyInstance();
    if (sHTTPScriptLink* link = scriptLink()) {
        link->destroyConfigEditor();
    }
    // The MIME table is not destroyed like the others; its defaults are loaded again for the next
    // configuration to build on.
    sHTTPMimeTable::instance()->loadDefaults();
}
