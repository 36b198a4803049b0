#include "platform/os_version.h"

#include <cstdlib>
#include <sys/utsname.h>

bool osReadVersion(sOSVersion& version)
{
    struct utsname names {};
    if (::uname(&names) != 0) {
        return false;
    }
    // The kernel release reads "major.minor.build-anything".
    char* cursor = names.release;
    version.major = static_cast<std::uint32_t>(std::strtoul(cursor, &cursor, 10));
    version.minor = *cursor == '.' ? static_cast<std::uint32_t>(std::strtoul(cursor + 1, &cursor, 10)) : 0;
    version.build = *cursor == '.' ? static_cast<std::uint32_t>(std::strtoul(cursor + 1, &cursor, 10)) : 0;
    version.platformId = osPlatformWithServices;
    return true;
}
