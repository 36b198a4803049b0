/*
 * Drives a set of modules through the life of a server: start lays out the directories, loads the
 * configuration and starts the server, run opens the modules for work and enters the loop, and
 * shutdown takes everything down. Stop, pause and resume requests set a flag under the lock, pass
 * it to the modules and wake the loop through the process-wide signal event. Between clearRequests
 * and run the starting flag holds requests back from the modules, and run hands them on.
 */
#include "foundation/service_application.h"

#include <mutex>

#include "foundation/id_counters.h"
#include "foundation/named_event.h"
#include "foundation/server_module.h"
#include "foundation/signal_event.h"
#include "foundation/system_log.h"

namespace {

// Slots of the process-wide signal event that wake the run loop.
constexpr int32_t kStopSlot = 1;
// Pause and resume set the same slot, so the slot alone does not tell which of the two came.
constexpr int32_t kPauseResumeSlot = 2;

void noticeLine(const char* text)
{
    sXPSystemLog::instance()->log(logNotice, text, "");
}

}  // namespace

sXPServiceApplication::sXPServiceApplication()
{
    currentDir.setToCurrentDirectory();
    // Both process-wide objects must exist before any thread starts.
    sXPSignalEvent::getGlobal();
    sXPIdCounters::instance();
}

// The modules go first, so that their destructors can still use the log and the id counters.
sXPServiceApplication::~sXPServiceApplication()
{
    deleteModules();
    sXPSystemLog::destroyInstance();
    sXPIdCounters::destroyInstance();
}

// Does nothing here, which leaves serverRoot empty and makes layoutDirectories derive it from the
// program's folder.
void sXPServiceApplication::readServerRoot() {}

ereturnvalue sXPServiceApplication::openSystemLog()
{
    return rvOK;
}

void sXPServiceApplication::pause()
{
    std::lock_guard guard(lock);
    if (stopped || paused) {
        return;
    }
    paused = true;
    // While starting, only the flag is kept: run resets the modules' own flags and would wipe a
    // pause handed on now.
    if (!starting) {
        for (sXPServerModule* module : modules) {
            module->pause();
        }
    }
    // Set after the flag and still under the lock, so a woken thread that calls isPaused finds the
    // new state.
    sXPSignalEvent::getGlobal().set(kPauseResumeSlot);
    noticeLine("Service Paused");
}

void sXPServiceApplication::resume()
{
    std::lock_guard guard(lock);
    if (stopped || !paused) {
        return;
    }
    paused = false;
    if (!starting) {
        for (sXPServerModule* module : modules) {
            module->resume();
        }
    }
    sXPSignalEvent::getGlobal().set(kPauseResumeSlot);
    noticeLine("Service Restart");
}

// A stop holds until clearRequests; until then pause and resume do nothing. The first call does
// the work and later ones return at once.
void sXPServiceApplication::stop()
{
    std::lock_guard guard(lock);
    if (stopped) {
        return;
    }
    stopped = true;
    if (!starting) {
        for (sXPServerModule* module : modules) {
            module->stop();
        }
    }
    sXPSignalEvent::getGlobal().set(kStopSlot);
}

// Fills in only the paths that are still empty, each from the ones settled before it, so the order
// matters. With the program in /opt/srv/bin and nothing else set, the root becomes /opt/srv,
// confDir /opt/srv/conf, and the configuration file lies in there. A configuration file given as
// /etc/srv/a.conf makes confDir /etc/srv instead.
ereturnvalue sXPServiceApplication::layoutDirectories()
{
    if (programDir.text().empty()) {
        programDir = programPath;
    }
    if (serverRoot.text().empty()) {
        readServerRoot();
    }
    if (serverRoot.text().empty()) {
        serverRoot = programDir;
        // An empty path or "." has no parent to cut to, so the current directory takes its place.
        if (serverRoot.text().empty() || serverRoot.text() == ".") {
            serverRoot = currentDir;
        }
        // The server root is the parent of the program's folder.
        serverRoot.toParent();
    }
    if (confDir.text().empty()) {
        if (configFile.text().empty()) {
            confDir = serverRoot;
            confDir.append("conf");
        } else {
            confDir = configFile;
            confDir.removeLastComponent();
        }
    }
    if (configFile.text().empty()) {
        configFile = confDir;
        configFile.append(configFileName());
    }
    return serverRoot.text().empty() ? rvNotFound : rvOK;
}

// A relative logsDir is placed below the root: with the root /opt/srv, log/web becomes
// /opt/srv/log/web. An absolute one stays as it is.
ereturnvalue sXPServiceApplication::layoutModuleDirectories()
{
    if (serverRoot.text().empty()) {
        return rvNotFound;
    }
    if (logsDir.text().empty()) {
        logsDir = serverRoot;
        logsDir.append("logs");
    } else if (logsDir.isRelative()) {
        logsDir.prepend(serverRoot);
    }
    // Called only now because logsDir is settled from here on. Its result is dropped, so a log
    // that cannot be opened does not stop the start.
    openSystemLog();
    ereturnvalue result = rvOK;
    for (sXPServerModule* module : modules) {
        // The copies must be in place before setDirectories, which resolves the module's own paths
        // against them.
        module->serverRoot = serverRoot;
        module->confDir = confDir;
        module->logsDir = logsDir;
        module->programDir = programDir;
        ereturnvalue r = module->setDirectories();
        if (r != rvOK) {
            result = r;
        }
    }
    return result;
}

ereturnvalue sXPServiceApplication::checkModules()
{
    // The logs folder is made before any module is checked, and if that fails no module is checked
    // at all.
    if (!logsDir.text().empty() && logsDir.ensureDirectory() != rvOK) {
        return rvFileError;
    }
    return fanOut([](sXPServerModule& m) { return m.check(); });
}

ereturnvalue sXPServiceApplication::applyModuleSettings(sXPConfigFile& config, std::string& errorText)
{
    return fanOut([&](sXPServerModule& m) { return m.applySettings(config, errorText); });
}

// A module that fails does not keep the later ones from starting, so after a failure some modules
// may be running.
ereturnvalue sXPServiceApplication::startModules()
{
    return fanOut([](sXPServerModule& m) { return m.start(); });
}

ereturnvalue sXPServiceApplication::checkModulesRunning()
{
    return fanOut([](sXPServerModule& m) { return m.checkRunning(); });
}

ereturnvalue sXPServiceApplication::runModuleSteps()
{
    return fanOut([](sXPServerModule& m) { return m.runStep(); });
}

ereturnvalue sXPServiceApplication::prepareStopModules()
{
    return fanOut([](sXPServerModule& m) { return m.prepareStop(); });
}

// Runs in reverse order, so a module goes down before the ones added ahead of it. A failure does
// not stop the round; the last one is returned.
ereturnvalue sXPServiceApplication::shutdownModules()
{
    ereturnvalue result = rvOK;
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        ereturnvalue r = (*it)->shutdown();
        if (r != rvOK) {
            result = r;
        }
    }
    return result;
}

// Every module gets the call whatever the earlier ones gave; the result is 1,
// or the last result other than 1.
template <typename Step>
ereturnvalue sXPServiceApplication::fanOut(Step step)
{
    // Results of 1, 5, 23 and 1 give 23: a later success does not hide a failure, but a later
    // failure replaces an earlier one.
    ereturnvalue result = rvOK;
    for (sXPServerModule* module : modules) {
        ereturnvalue r = step(*module);
        if (r != rvOK) {
            result = r;
        }
    }
    return result;
}

// The modules' results are dropped, so a module that is not ready cannot hold up the shutdown.
ereturnvalue sXPServiceApplication::prepareStop()
{
    prepareStopModules();
    return rvOK;
}

// Takes ownership: deleteModules deletes the module, so it must come from new and be added once.
// Null is not allowed, since every round calls through the pointer.
void sXPServiceApplication::addModule(sXPServerModule* module)
{
    modules.push_back(module);
}

void sXPServiceApplication::deleteModules()
{
    for (sXPServerModule* module : modules) {
        delete module;
    }
    modules.clear();
}

// rvOK says that the request was taken, not that the server has stopped; the same holds for pause
// and resume below.
ereturnvalue sXPServiceApplication::requestStop()
{
    stop();
    return rvOK;
}

ereturnvalue sXPServiceApplication::requestPause()
{
    pause();
    return rvOK;
}

ereturnvalue sXPServiceApplication::requestResume()
{
    resume();
    return rvOK;
}

// Waits for the lock, so the answer never falls in the middle of a request that is still going
// round the modules.
bool sXPServiceApplication::isPaused()
{
    std::lock_guard guard(lock);
    return paused;
}

bool sXPServiceApplication::isStopped()
{
    std::lock_guard guard(lock);
    return stopped;
}

// With the cut, /opt/srv/bin/app is kept as /opt/srv/bin. A root path is left whole, as it has no
// last component to remove.
void sXPServiceApplication::setProgramPath(const std::string& text, bool cutToDirectory)
{
    programPath = text;
    if (cutToDirectory && !programPath.isRoot()) {
        programPath.removeLastComponent();
    }
}

void sXPServiceApplication::setConfigPath(const std::string& text)
{
    configFile = text;
}

// The first failing step ends the start with its code, and a result code thrown by a step is
// returned the same way. The directories come first because they settle which configuration file
// is meant.
ereturnvalue sXPServiceApplication::start()
{
    try {
        sXPSystemLog::instance();
        lock.barrier();
        ereturnvalue r = layoutDirectories();
        if (r != rvOK) {
            return r;
        }
        r = loadConfig();
        if (r != rvOK) {
            return r;
        }
        r = startServer();
        if (r != rvOK) {
            return r;
        }
        noticeLine("Service started");
        return rvOK;
    } catch (ereturnvalue code) {
        return code;
    }
}

// Begins a new pass and drops earlier requests, so it has to come before the start; a stop sent
// after it is kept for run.
void sXPServiceApplication::clearRequests()
{
    std::lock_guard guard(lock);
    stopped = false;
    paused = false;
    starting = true;
}

ereturnvalue sXPServiceApplication::run()
{
    signalServerEvent(serverEventStartup);
    {
        // A request that came while the pass was starting is handed on now,
        // so a stop or pause sent just after the start is never lost.
        // The modules count as stopped until here, so the script host refuses
        // pages while the pass is still starting.
        std::lock_guard guard(lock);
        starting = false;
        for (sXPServerModule* module : modules) {
            // The reset comes first because a module that counts as stopped ignores pause. If both
            // requests are waiting, stop wins.
            module->resetFlags();
            if (stopped) {
                module->stop();
            } else if (paused) {
                module->pause();
            }
        }
    }
    return runLoop();
}

ereturnvalue sXPServiceApplication::shutdown()
{
    lock.barrier();
    // The modules are prepared while the server is still up. The event follows stopServer, so
    // outside programs hear of the stop after the work has ended, and the log is synced last to
    // take in the final notice.
    prepareStop();
    stopServer();
    signalServerEvent(serverEventShutdown);
    noticeLine("Service stopped");
    sXPSystemLog::instance()->sync();
    return rvOK;
}
