#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The stand-in for the system's service manager. The database is a folder
// (LWWS_SERVICE_DIR, default /var/lib/lwws/services, read at every call) with a
// folder per service: "config" (what was installed), "status" (the record the
// running service reports, with its process id) and "lock", which the running
// service holds with a write lock for as long as it runs. A service whose lock
// nobody holds is stopped, whatever its record says, so a crashed service
// never looks alive. Controls are signals (see sOSServiceDispatcher), so the
// kernel's permission rules stand in for the manager's access rights.
//
// Every call gives 0 or an error code (a system error number or one of the
// service codes of platform/os_last_error.h) and leaves it as the thread's last error.

// Service states and controls, with the service manager's numbers.
enum eOSServiceState : std::uint32_t {
    osServiceStopped = 1,
    osServiceStartPending = 2,
    osServiceStopPending = 3,
    osServiceRunning = 4,
    osServiceContinuePending = 5,
    osServicePausePending = 6,
    osServicePaused = 7,
};
constexpr std::uint32_t osServiceControlStop = 1;
constexpr std::uint32_t osServiceControlPause = 2;
constexpr std::uint32_t osServiceControlContinue = 3;
constexpr std::uint32_t osServiceControlInterrogate = 4;
constexpr std::uint32_t osServiceControlShutdown = 5;
constexpr std::uint32_t osServiceControlRestart = 140;  // the server's own control
// Bits of controlsAccepted.
constexpr std::uint32_t osServiceAcceptStop = 1;
constexpr std::uint32_t osServiceAcceptPauseContinue = 2;
constexpr std::uint32_t osServiceAcceptShutdown = 4;

constexpr std::uint32_t osServiceOwnProcess = 0x10;
constexpr std::uint32_t osServiceAutoStart = 2;
constexpr std::uint32_t osServiceErrorNormal = 1;

struct sOSServiceStatus {
    std::uint32_t serviceType = osServiceOwnProcess;
    std::uint32_t currentState = osServiceStopped;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t exitCode = 0;
    std::uint32_t serviceExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    int processId = 0;  // 0 while stopped
};

struct sOSServiceConfig {
    std::string name;
    std::string displayName;
    std::string programPath;  // run without arguments
    std::uint32_t serviceType = osServiceOwnProcess;
    std::uint32_t startType = osServiceAutoStart;
    std::uint32_t errorControl = osServiceErrorNormal;
};

// The manager's side: what an installer, the monitor and the tests use.
class sOSServiceManager {
public:
    static std::string databaseDirectory();

    // Connects to the database, creating its folder when missing; with
    // forWriting the caller must be allowed to change it.
    int open(bool forWriting);
    bool isOpen() const { return !directory_.empty(); }

    int createService(const sOSServiceConfig& config);
    // 0 when the service is installed.
    int openService(const std::string& name);
    int readConfig(const std::string& name, sOSServiceConfig& config);
    // Removes the service's entry; a service still running keeps running.
    int deleteService(const std::string& name);
    int queryStatus(const std::string& name, sOSServiceStatus& status);
    // Spawns the program detached (a session of its own, standard streams on
    // /dev/null, LWWS_SERVICE_NAME in its environment) and waits up to 30 s until
    // it holds its lock.
    int startService(const std::string& name);
    // Sends a control to the running service; status receives its record.
    int controlService(const std::string& name, std::uint32_t control, sOSServiceStatus& status);

private:
    int serviceFolder(const std::string& name, std::string& folder) const;

    std::string directory_;
};

// The service's side, in the process that the manager started: one service per process.
class sOSServiceDispatcher {
public:
    using ServiceMain = std::function<void()>;
    using ControlHandler = std::function<void(std::uint32_t control)>;

    // Refuses at once (osErrorFailedServiceControllerConnect) unless the manager
    // started this process for that service; otherwise takes the service's lock,
    // starts the thread that turns signals into controls (SIGTERM stop, SIGHUP
    // the restart control 140, SIGRTMIN with a value any other code; the handler
    // runs there) and runs serviceMain on the calling thread. Returns when
    // serviceMain has returned, after releasing the lock.
    static int run(const std::string& name, const ServiceMain& serviceMain);
    // Installs the control handler of the running service (within run).
    static int registerControlHandler(const std::string& name, ControlHandler handler);
    // Writes the status record (the process id is added here).
    static int setStatus(const sOSServiceStatus& status);
};
