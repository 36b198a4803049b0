/*
 * Runs one service in this process and links it to its folder in the service database. run takes
 * the folder's lock, reports the service as starting, then has signals turned into control codes
 * while serviceMain works. The service registers its handler and reports its state through the
 * static methods, which find the current service in one mutex-guarded record; outside run that
 * record is empty and both calls fail.
 */
#include "platform/os_service_manager.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "platform/os_last_error.h"
#include "platform/os_service_files.h"
#include "platform/os_signals.h"

namespace {

// The one service this process runs, while sOSServiceDispatcher::run is in progress.
struct RunningService {
    std::mutex mutex;
    std::string name;
    std::string folder;
    sOSServiceDispatcher::ControlHandler handler;
};

RunningService& running()
{
    static RunningService service;
    return service;
}

int done(int code)
{
    osSetLastError(code);
    return code;
}

void deliver(eOSSignal signal, int value)
{
    std::uint32_t control = 0;
    switch (signal) {
    case eOSSignal::terminate:
        control = osServiceControlStop;
        break;
    case eOSSignal::hangUp:
        control = osServiceControlRestart;
        break;
    case eOSSignal::control:
        control = static_cast<std::uint32_t>(value);
        break;
    default:
        return;  // Ctrl+C and Ctrl+Break mean nothing to a service
    }
    sOSServiceDispatcher::ControlHandler handler;
    {
        std::lock_guard guard(running().mutex);
        // The copy lets the handler run without the mutex, which setStatus and
        // registerControlHandler take themselves; calling it under the lock would deadlock.
        handler = running().handler;
    }
    if (handler) {
        handler(control);
    }
}

// Takes the service's lock for this process: its descriptor, or -1 with error set.
int takeLock(const std::string& folder, int& error)
{
    const std::string path = folder + "/" + osservicefiles::kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // O_CREAT makes a missing lock file, so ENOENT means that the service's folder is missing.
        error = errno == ENOENT ? osErrorServiceDoesNotExist : errno;
        return -1;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting. The lock belongs to the process and goes when any
    // descriptor of this file is closed here, so nothing may open and close it again while the
    // service runs.
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        ::close(fd);
        error = osErrorServiceAlreadyRunning;
        return -1;
    }
    return fd;
}

}  // namespace

int sOSServiceDispatcher::run(const std::string& name, const ServiceMain& serviceMain)
{
    const char* marker = std::getenv("LWWS_SERVICE_NAME");
    if (marker == nullptr || ::strcasecmp(marker, name.c_str()) != 0 || !osservicefiles::validName(name)) {
        return done(osErrorFailedServiceControllerConnect);
    }
    const std::string folder = osservicefiles::folderOf(sOSServiceManager::databaseDirectory(), name);
    int error = 0;
    const int lockFd = takeLock(folder, error);
    if (lockFd < 0) {
        return done(error);
    }
    {
        // This has to come before setStatus, which takes its folder from here. Controls that
        // arrive before a handler is registered are dropped.
        std::lock_guard guard(running().mutex);
        running().name = name;
        running().folder = folder;
        running().handler = nullptr;
    }
    sOSServiceStatus pending;
    pending.currentState = osServiceStartPending;
    setStatus(pending);

    sOSSignalWatcher watcher;
    watcher.start(deliver);
    serviceMain();
    // The watcher stops before the record is cleared, and the lock is closed last, so another
    // process can take the service over only after both.
    watcher.stop();
    {
        std::lock_guard guard(running().mutex);
        running().name.clear();
        running().folder.clear();
        running().handler = nullptr;
    }
    ::close(lockFd);
    return done(0);
}

int sOSServiceDispatcher::registerControlHandler(const std::string& name, ControlHandler handler)
{
    std::lock_guard guard(running().mutex);
    if (running().name.empty() || ::strcasecmp(running().name.c_str(), name.c_str()) != 0) {
        return done(osErrorServiceDoesNotExist);
    }
    running().handler = std::move(handler);
    return done(0);
}

int sOSServiceDispatcher::setStatus(const sOSServiceStatus& status)
{
    std::string folder;
    {
        std::lock_guard guard(running().mutex);
        folder = running().folder;
    }
    if (folder.empty()) {
        return done(osErrorFailedServiceControllerConnect);
    }
    sOSServiceStatus record = status;
    // The process id is always ours, whatever the caller filled in.
    record.processId = ::getpid();
    return done(osservicefiles::writeFileAtomically(folder, osservicefiles::kStatusName,
                                                    osservicefiles::renderStatus(record)));
}
