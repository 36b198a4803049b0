/*
 * Keeps installed services as folders on disk and runs them as detached processes that are
 * controlled by signals. open must succeed first: it stores the database folder, and
 * serviceFolder, which resolves the name for the other calls, gives EBADF until then. Who holds a
 * service's lock decides whether it runs; the status record adds detail to that. startService
 * forks the program and then polls the lock and the record, while controlService builds on
 * queryStatus and turns a control code into a signal. The public calls that return a code pass it
 * through done, so the result and the thread's last error agree.
 */
#include "platform/os_service_manager.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/os_last_error.h"
#include "platform/os_service_files.h"
#include "platform/os_signals.h"

extern char** environ;

namespace {

// startService applies this twice, first to the end of the old process and then to the connection
// of the new one, so one call can block for about 60 s.
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStartPoll = std::chrono::milliseconds(20);
constexpr const char* kMarkerName = "LWWS_SERVICE_NAME";

int done(int code)
{
    osSetLastError(code);
    return code;
}

// A process that is gone, or a zombie its new parent has not reaped yet.
bool processEnded(int pid)
{
    // To kill, 0 and negative numbers mean process groups, so such a value is never tested and
    // counts as not ended.
    if (pid <= 0) {
        return false;
    }
    // Signal 0 only tests for existence. EPERM would mean a process that exists under another
    // user, so ESRCH alone proves that it is gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    std::string stat;
    if (osservicefiles::readFile("/proc/" + std::to_string(pid) + "/stat", stat) != 0) {
        return false;
    }
    // The command name stands in parentheses and may itself hold spaces or ')', so the search runs
    // from the end. In "42 (a) b) Z 1" the last ')' is followed by a space and then the state
    // letter, two characters on.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A process that has reported stopped may still hold its lock while it ends;
// a start waits for that instead of calling the service running.
bool waitForStoppedProcess(const std::string& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        if (osservicefiles::lockHolder(folder) == 0) {
            return true;
        }
        std::string text;
        sOSServiceStatus status;
        // Waiting makes sense only while the record says stopped. With the lock held, any other
        // state, or a record that is missing or unreadable, counts as a running service and ends
        // the wait at once.
        const bool stopped = osservicefiles::readFile(folder + "/" + osservicefiles::kStatusName, text) == 0 &&
                             osservicefiles::parseStatus(text, status) && status.currentState == osServiceStopped;
        if (!stopped || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kStartPoll);
    }
}

// The process id must match because startService leaves the record of the previous run in place;
// without the comparison that old record would pass for a successful start.
bool reportedBy(const std::string& folder, int pid)
{
    std::string text;
    sOSServiceStatus status;
    return osservicefiles::readFile(folder + "/" + osservicefiles::kStatusName, text) == 0 &&
           osservicefiles::parseStatus(text, status) && status.processId == pid;
}

// Starts program detached: a session of its own, standard streams on
// /dev/null, the root as its folder, the default signal mask and actions. The
// intermediate child exits at once, so the service is nobody's child here and
// never becomes our zombie. Gives 0 and the service's process id, or errno.
int spawnDetached(const std::string& program, const std::string& marker, int& servicePid)
{
    // Everything the children need is made before fork: after it, in a process
    // with threads, only async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    // An inherited marker is dropped so that the service finds the one added below and not an
    // older one before it. The test for '=' keeps variables whose longer names merely begin the
    // same way.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, kMarkerName, std::strlen(kMarkerName)) == 0 && (*e)[std::strlen(kMarkerName)] == '=') {
            continue;
        }
        environment.emplace_back(*e);
    }
    environment.push_back(std::string(kMarkerName) + "=" + marker);
    std::vector<char*> envp;
    for (std::string& e : environment) {
        // These pointers lead into the strings of environment, so that vector must not change
        // between here and execve.
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    int pidPipe[2];
    // The service child does not close its pipe ends itself; close-on-exec does it when the
    // program is loaded.
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        // Saved first, since the two close calls may overwrite errno.
        const int error = errno;
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return error;
    }
    // setsid runs in the intermediate child, so the service belongs to the new session without
    // leading it and cannot acquire a controlling terminal by opening one.
    if (intermediate == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) {
            // A blocked mask and an ignored SIGPIPE survive execve, so what osBlockControlSignals
            // set in this process would otherwise be handed on to the service.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                // If the caller had descriptors 0 to 2 closed, open may have returned one of them,
                // and closing it here would take a standard stream away again.
                if (null > 2) {
                    ::close(null);
                }
            }
            if (::chdir("/") != 0) {
                ::_exit(127);
            }
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        // The id goes through the pipe because an exit status carries just 8 bits. A failed second
        // fork sends -1, which the reader rejects.
        const int sent = static_cast<int>(service);
        ssize_t ignored = ::write(pidPipe[1], &sent, sizeof sent);
        (void)ignored;
        ::_exit(service > 0 ? 0 : 1);
    }
    ::close(pidPipe[1]);
    int status = 0;
    // Waiting before reading cannot deadlock: one int fits in the pipe's buffer, so the
    // intermediate child never blocks on its write.
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    int received = 0;
    const ssize_t n = ::read(pidPipe[0], &received, sizeof received);
    ::close(pidPipe[0]);
    // A failed execve does not show here, since the id is sent whether or not the program loads;
    // startService notices it through processEnded.
    if (n != sizeof received || received <= 0) {
        return ECHILD;
    }
    servicePid = received;
    return 0;
}

}  // namespace

std::string sOSServiceManager::databaseDirectory()
{
    const char* dir = std::getenv("LWWS_SERVICE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/var/lib/lwws/services";
}

int sOSServiceManager::open(bool forWriting)
{
    // Cleared first, so a failed open leaves the manager closed, even if it was open before.
    directory_.clear();
    const std::string dir = databaseDirectory();
    std::error_code error;
    // The error is not looked at: the stat below tells whether the folder is there, however it
    // came to be.
    std::filesystem::create_directories(dir, error);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        return done(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return done(ENOTDIR);
    }
    if (::access(dir.c_str(), forWriting ? (R_OK | W_OK | X_OK) : (R_OK | X_OK)) != 0) {
        return done(errno);
    }
    directory_ = dir;
    return done(0);
}

// Returns the bare code and leaves the last error to the caller's done. folder is filled even when
// the service does not exist, and createService relies on that.
int sOSServiceManager::serviceFolder(const std::string& name, std::string& folder) const
{
    if (directory_.empty()) {
        return EBADF;
    }
    if (!osservicefiles::validName(name)) {
        return osErrorInvalidServiceName;
    }
    folder = osservicefiles::folderOf(directory_, name);
    // The config file makes a service installed, not the folder: a folder without one counts as no
    // service.
    struct stat info {};
    const std::string config = folder + "/" + osservicefiles::kConfigName;
    return ::stat(config.c_str(), &info) == 0 ? 0 : osErrorServiceDoesNotExist;
}

int sOSServiceManager::createService(const sOSServiceConfig& config)
{
    std::string folder;
    const int found = serviceFolder(config.name, folder);
    if (found == 0) {
        return done(osErrorServiceExists);
    }
    if (found != osErrorServiceDoesNotExist) {
        return done(found);
    }
    // An existing folder is accepted, because serviceFolder has just found no config in it; a
    // creation that failed at the write below can thus be repeated.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return done(errno);
    }
    // The config appears by a rename, so another process sees either no service or a complete one.
    return done(osservicefiles::writeFileAtomically(folder, osservicefiles::kConfigName,
                                                    osservicefiles::renderConfig(config)));
}

int sOSServiceManager::openService(const std::string& name)
{
    std::string folder;
    return done(serviceFolder(name, folder));
}

int sOSServiceManager::readConfig(const std::string& name, sOSServiceConfig& config)
{
    std::string folder;
    if (const int found = serviceFolder(name, folder); found != 0) {
        return done(found);
    }
    std::string text;
    if (const int error = osservicefiles::readFile(folder + "/" + osservicefiles::kConfigName, text); error != 0) {
        return done(error);
    }
    return done(osservicefiles::parseConfig(text, config) ? 0 : EINVAL);
}

int sOSServiceManager::deleteService(const std::string& name)
{
    std::string folder;
    if (const int found = serviceFolder(name, folder); found != 0) {
        return done(found);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return done(error ? error.value() : 0);
}

int sOSServiceManager::queryStatus(const std::string& name, sOSServiceStatus& status)
{
    std::string folder;
    if (const int found = serviceFolder(name, folder); found != 0) {
        return done(found);
    }
    // Reset before reading, so that a missing record leaves defaults and not the caller's old
    // values.
    status = sOSServiceStatus{};
    std::string text;
    const bool haveRecord = osservicefiles::readFile(folder + "/" + osservicefiles::kStatusName, text) == 0 &&
                            osservicefiles::parseStatus(text, status);
    // The process id given out is the lock holder's, not the record's, so controlService does not
    // signal an id left over from an earlier run.
    const int holder = osservicefiles::lockHolder(folder);
    if (holder == 0) {
        // Nobody holds the lock: stopped, whatever the record says.
        const std::uint32_t exitCode = status.exitCode;
        // Of the finished run just exitCode is kept. The defaults supply state stopped, no
        // accepted controls and process id 0, even if a crash left a record that says running.
        status = sOSServiceStatus{};
        status.exitCode = exitCode;
        return done(0);
    }
    // A held lock without a usable record is taken as a service that has not reported yet. The
    // second reset removes whatever a failed parse may have filled in.
    if (!haveRecord) {
        status = sOSServiceStatus{};
        status.currentState = osServiceStartPending;
    }
    // A process that has reported stopped is only ending: it takes no control.
    status.processId = status.currentState == osServiceStopped ? 0 : holder;
    return done(0);
}

int sOSServiceManager::startService(const std::string& name)
{
    std::string folder;
    if (const int found = serviceFolder(name, folder); found != 0) {
        return done(found);
    }
    if (!waitForStoppedProcess(folder)) {
        return done(osErrorServiceAlreadyRunning);
    }
    sOSServiceConfig config;
    std::string text;
    if (const int error = osservicefiles::readFile(folder + "/" + osservicefiles::kConfigName, text); error != 0) {
        return done(error);
    }
    if (!osservicefiles::parseConfig(text, config)) {
        return done(EINVAL);
    }
    int pid = 0;
    if (const int error = spawnDetached(config.programPath, name, pid); error != 0) {
        return done(error);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // Connected: it holds its lock, or held it long enough to report (a
        // start that fails at once may be over before we look).
        if (osservicefiles::lockHolder(folder) != 0 || reportedBy(folder, pid)) {
            return done(0);
        }
        // A program that ends without connecting, for instance because execve failed, cuts the
        // wait short but gives the same code as a real time-out.
        if (processEnded(pid)) {
            break;
        }
        std::this_thread::sleep_for(kStartPoll);
    }
    return done(osErrorServiceRequestTimeout);
}

int sOSServiceManager::controlService(const std::string& name, std::uint32_t control, sOSServiceStatus& status)
{
    // status shows the service as it was before the control; its reaction to the signal is not
    // waited for.
    if (const int error = queryStatus(name, status); error != 0) {
        return done(error);
    }
    if (status.processId == 0) {
        return done(osErrorServiceNotActive);
    }
    // While starting or stopping, the service is refused even an interrogate; the pause and
    // continue pending states are let through.
    if (status.currentState == osServiceStartPending || status.currentState == osServiceStopPending) {
        return done(osErrorServiceCannotAcceptControl);
    }
    int error = 0;
    switch (control) {
    case osServiceControlStop:
        if ((status.controlsAccepted & osServiceAcceptStop) == 0) {
            return done(osErrorInvalidServiceControl);
        }
        error = osSendSignal(status.processId, eOSSignal::terminate, 0);
        break;
    case osServiceControlPause:
    case osServiceControlContinue:
        if ((status.controlsAccepted & osServiceAcceptPauseContinue) == 0) {
            return done(osErrorInvalidServiceControl);
        }
        error = osSendSignal(status.processId, eOSSignal::control, static_cast<int>(control));
        break;
    case osServiceControlShutdown:
        if ((status.controlsAccepted & osServiceAcceptShutdown) == 0) {
            return done(osErrorInvalidServiceControl);
        }
        error = osSendSignal(status.processId, eOSSignal::control, static_cast<int>(control));
        break;
    case osServiceControlInterrogate:
        error = osSendSignal(status.processId, eOSSignal::control, static_cast<int>(control));
        break;
    // 140 also lies in the range of the default case, so without this case a restart would go out
    // as a real-time signal instead of SIGHUP.
    case osServiceControlRestart:
        error = osSendSignal(status.processId, eOSSignal::hangUp, 0);
        break;
    default:
        // Codes 128 to 255 are user-defined and need no accepted bit: 200 is sent with the value
        // 200, while 6 and 300 are refused.
        if (control < 128 || control > 255) {
            return done(osErrorInvalidServiceControl);
        }
        error = osSendSignal(status.processId, eOSSignal::control, static_cast<int>(control));
        break;
    }
    return done(error);
}
