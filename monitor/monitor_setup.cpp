/*
 * Finds the programs and the configuration file on the first timer tick, attaches to or starts the
 * server, and winds down at exit. The order matters: the settings may give the server root, the
 * monitor's own location fills in an empty one, and the configuration path is built from the
 * result. The status block is opened before a server is started, because it shows whether one is
 * already running.
 */
#include "monitor/monitor_application.h"

namespace {

sXPFilePath joined(const sXPFilePath& folder, const std::string& relative)
{
    sXPFilePath path(folder);
    path.append(sXPFilePath(relative));
    return path;
}

bool isFile(const sXPFilePath& path) { return !path.text().empty() && path.kind() == pathFile; }

}  // namespace

bool sMonApplication::firstTickSetup()
{
    const bool settingsRead = loadSettings(true, false);
    if (initialised_)
        return true;
    // Set before the steps that can fail, so a failed set-up is not repeated at the next tick.
    initialised_ = true;
    if (!settingsRead)
        return false;

    // An empty root would make these paths name the file system's own /bin.
    monitorExePath_.clear();
    if (!serverRoot_.text().empty())
        monitorExePath_ = joined(serverRoot_, "bin/lwwsmon");
    if (!isFile(monitorExePath_))
        monitorExePath_ = isFile(sXPFilePath(ownModulePath_)) ? sXPFilePath(ownModulePath_) : sXPFilePath();

    sXPFilePath monitorFolder(ownModulePath_);
    monitorFolder.removeLastComponent();
    // With the module at /opt/lwws/bin/lwwsmon the folder is /opt/lwws/bin, and an empty root
    // becomes /opt/lwws.
    if (serverRoot_.text().empty()) {
        serverRoot_ = monitorFolder;
        serverRoot_.toParent();
    }
    bool serverFound = !monitorFolder.text().empty() && setServerExePath(monitorFolder, "lwwserv");
    if (!serverFound && !serverRoot_.text().empty())
        serverFound = setServerExePath(joined(serverRoot_, "bin"), "lwwserv");
    if (!serverFound)
        serverExePath_.clear();
    configFilePath_ = joined(serverRoot_, "conf/lwws.conf");

    if (!serverFound || serverRoot_.text().empty() || configFilePath_.kind() != pathFile)
        return false;
    if (!runAsService_) {
        if (!openStatusBlock())
            return false;
        // A block that was there before us is held by a running server.
        if (!statusBlock_->isCreator()) {
            serverRunning_ = true;
            displayState_ = dsRunning;
        }
    }
    if (!serverRunning_ && startOnMonitor_ && !runAsService_)
        return startServerProcess();
    return true;
}

void sMonApplication::shutdown()
{
    // Without startedByMonitor_ the server is left running when the monitor exits.
    if (startedByMonitor_ && serverRunning_)
        requestServerStop();
    saveSettings();
}
