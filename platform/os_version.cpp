/*
 * Turns a kernel release text, from uname or from the caller, into version numbers.
 */
#include "platform/os_version.h"

#include <cstdlib>
#include <sys/utsname.h>

void osVersionFromRelease(const char* release, sOSVersion& version)
{
    // The kernel release reads "major.minor.build-anything".
    char* cursor = const_cast<char*>(release);
    // Each strtoul leaves cursor at the first character it did not take. "6.1.0-13-amd64" gives 6,
    // 1 and 0; "6.1-rc2" gives build 0, because a dash and not a dot follows the 1.
    version.major = static_cast<std::uint32_t>(std::strtoul(cursor, &cursor, 10));
    version.minor = *cursor == '.' ? static_cast<std::uint32_t>(std::strtoul(cursor + 1, &cursor, 10)) : 0;
    version.build = *cursor == '.' ? static_cast<std::uint32_t>(std::strtoul(cursor + 1, &cursor, 10)) : 0;
    version.platformId = osPlatformWithServices;
}

bool osReadVersion(sOSVersion& version)
{
    struct utsname names {};
    if (::uname(&names) != 0) {
        return false;
    }
    osVersionFromRelease(names.release, version);
    return true;
}
