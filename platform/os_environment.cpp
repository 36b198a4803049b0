/*
 * Copies environ into the vector, which ends up empty when environ is null.
 */
#include "platform/os_environment.h"

#include <unistd.h>

void sOSEnvironment::processStrings(std::vector<std::string>& strings)
{
    strings.clear();
    if (environ == nullptr)
        return;
    for (char** entry = environ; *entry != nullptr; ++entry)
        strings.emplace_back(*entry);
}
