/*
 * Finds the path this program was started by, asking the kernel's /proc/self/exe link only when
 * argv0 holds no slash.
 */
#include "platform/os_program_path.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

#include "platform/os_last_error.h"

bool osExecutablePath(std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no NUL and cuts silently, so a full buffer counts as too long.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) {
        osSetLastError(n < 0 ? errno : ENAMETOOLONG);
        path.clear();
        return false;
    }
    path.assign(buffer, static_cast<size_t>(n));
    return true;
}

std::string osProgramPath(const char* argv0)
{
    std::string text = argv0 != nullptr ? argv0 : "";
    if (text.find('/') != std::string::npos) {
        return text;
    }
    std::string full;
    return osExecutablePath(full) ? full : text;
}
