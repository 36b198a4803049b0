/*
 * Asks the system for the host name and copies it out up to its first NUL byte.
 */
#include "platform/os_host_name.h"

#include <unistd.h>

#include <array>
#include <cstring>

bool sOSHostName::read(std::string& name)
{
    std::array<char, 2078> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return false;
    name.assign(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
    return true;
}
