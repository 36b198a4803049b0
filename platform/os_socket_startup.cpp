/*
 * Negotiates a socket layer version the way WinSock does and prepares the process's signals and
 * low descriptors for socket use. Callers reach the layer through current, which reads an atomic
 * pointer that setCurrent writes, so a replacement counts from the next call on. The pointer is
 * not owned: whoever sets it keeps the object alive while it is in use.
 */
#include "platform/os_socket_startup.h"

#include "platform/os_socket_errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t highestMajor = 2;
constexpr std::uint8_t highestMinor = 2;

std::atomic<sOSSocketStartup*> replacement {nullptr};

int versionKey(std::uint8_t major, std::uint8_t minor)
{
    return major * 256 + minor;
}

}  // namespace

int sOSSocketStartup::startup(std::uint8_t major, std::uint8_t minor, sOSSocketVersionInfo& info)
{
    // Refused before info or the signal setting is touched.
    if (versionKey(major, minor) < versionKey(1, 1))
        return wsaVERNOTSUPPORTED;
    std::signal(SIGPIPE, SIG_IGN);
    info.highestMajor = highestMajor;
    info.highestMinor = highestMinor;
    // A request above the range is lowered, not refused: 3.0 (768 against 514) is answered with
    // 2.2.
    if (versionKey(major, minor) > versionKey(highestMajor, highestMinor)) {
        info.major = highestMajor;
        info.minor = highestMinor;
    } else {
        info.major = major;
        info.minor = minor;
    }
    info.description = "Berkeley sockets, IPv4";
    return 0;
}

void sOSSocketStartup::cleanup()
{
}

sOSSocketStartup& sOSSocketStartup::current()
{
    static sOSSocketStartup systemLayer;
    sOSSocketStartup* layer = replacement.load();
    return layer ? *layer : systemLayer;
}

void sOSSocketStartup::setCurrent(sOSSocketStartup* layer)
{
    replacement.store(layer);
}

void sOSSocketStartup::ensureStandardDescriptors()
{
    // Going upwards matters: with the lower descriptors filled first, the lowest free one is fd
    // itself.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // open gives the lowest free descriptor, which is this one.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}
