#pragma once

#include "foundation/file_path.h"
#include "foundation/process.h"
#include "foundation/status_block.h"
#include "monitor/display_state.h"
#include "monitor/program_instance.h"
#include "monitor/service_manager_link.h"
#include "monitor/system_info.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class sOSMonitorUi;

// The service the server installs as, and the monitor's registry values and Run entry.
constexpr const char* monServiceName = "LunaweirWebServer";
constexpr const char* monRunValueName = "LWWebServer";
constexpr const char* monHomePage = "http://www.lunaweir.example/lwws/";
constexpr std::int32_t monDefaultAdminPort = 9727;

// The tray monitor's state: what the tray shows, the start-up choices kept in
// the registry, where the programs and the configuration lie, the strings,
// and the two ways to the server (the runner of a server it started and the
// status block). Everything runs on the monitor's one thread.
class sMonApplication {
public:
    static sMonApplication* instance();
    static void destroyInstance();

    sMonApplication();
    ~sMonApplication();
    sMonApplication(const sMonApplication&) = delete;
    sMonApplication& operator=(const sMonApplication&) = delete;

    // Where effects go; without a port links open nowhere and boxes show nothing.
    void setUi(sOSMonitorUi* ui) { ui_ = ui; }
    void setSystemInfo(std::unique_ptr<sMonSystemInfo> info) { systemInfo_ = std::move(info); }
    void setServiceManager(std::unique_ptr<sMonServiceManager> manager) { serviceManager_ = std::move(manager); }

    // Settings and set-up.
    void readOsVersion();
    bool isWindowsNT() const;
    void loadStrings(const sMonProgramInstance& program);
    void loadString(const sMonProgramInstance& program, int id);
    std::string string(int id) const;
    void storeModulePath(const sMonProgramInstance& program);
    void setDisplayState(emondisplaystate state) { displayState_ = state; }
    bool setServerExePath(const sXPFilePath& folder, const std::string& fileName);
    bool loadSettings(bool readAll, bool readService);
    bool saveSettings();
    bool updateRunKey();
    bool firstTickSetup();
    void shutdown();

    // Server and service control.
    emondisplaystate computeDisplayState();
    bool openStatusBlock();
    bool startServerProcess();
    bool requestServerStop();
    bool requestServerRestart();
    emondisplaystate queryService();
    bool startService();
    bool controlService(bool stop);
    bool stopService() { return controlService(true); }
    bool restartService() { return controlService(false); }
    void runServiceSetup(bool install);
    void installService() { runServiceSetup(true); }
    void uninstallService() { runServiceSetup(false); }
    void startServer();
    void stopServer();
    void restartServer();

    // Links.
    std::string adminBaseUrl() const;
    bool openAdministration();
    bool openStatistics();
    bool openHelp();
    bool openHomePage();
    bool openInShell(const std::string& target);

    // The start-up choices of the popup menu: each flip marks the settings dirty.
    void flipStartOnBootup();
    void flipStartOnMonitor();

    emondisplaystate displayState() const { return displayState_; }
    bool settingsDirty() const { return settingsDirty_; }
    sXPStatusBlock& statusBlock() { return *statusBlock_; }
    const sOSVersion& osVersion() const { return osVersion_; }
    const sXPFilePath& serverRoot() const { return serverRoot_; }
    std::int32_t adminSitePort() const { return adminSitePort_; }
    bool runAsService() const { return runAsService_; }
    bool startOnBootup() const { return startOnBootup_; }
    bool startOnMonitor() const { return startOnMonitor_; }
    bool firstTimeRun() const { return firstTimeRun_; }
    const std::string& ownModulePath() const { return ownModulePath_; }
    const sXPFilePath& monitorExePath() const { return monitorExePath_; }
    const sXPFilePath& serverExePath() const { return serverExePath_; }
    const sXPFilePath& configFilePath() const { return configFilePath_; }
    bool initialised() const { return initialised_; }
    bool startedByMonitor() const { return startedByMonitor_; }
    bool serverRunning() const { return serverRunning_; }
    bool busy() const { return busy_; }

private:
    emondisplaystate stateFromStatusBlock(emondisplaystate current);
    void reportSetup(bool install, bool succeeded);

    emondisplaystate displayState_ = dsNotRunning;
    bool settingsDirty_ = false;
    std::unique_ptr<sXPProcess> serverProcess_;
    std::unique_ptr<sXPStatusBlock> statusBlock_;
    std::map<int, std::string> strings_;
    sOSVersion osVersion_;
    sXPFilePath serverRoot_;
    std::int32_t adminSitePort_ = monDefaultAdminPort;
    bool runAsService_ = false;
    bool startOnBootup_ = true;
    bool startOnMonitor_ = true;
    bool firstTimeRun_ = true;
    std::string ownModulePath_;
    sXPFilePath monitorExePath_;
    sXPFilePath serverExePath_;
    sXPFilePath configFilePath_;
    bool initialised_ = false;
    bool startedByMonitor_ = false;
    bool serverRunning_ = false;
    bool busy_ = false;

    sOSMonitorUi* ui_ = nullptr;
    std::unique_ptr<sMonSystemInfo> systemInfo_;
    std::unique_ptr<sMonServiceManager> serviceManager_;
};
