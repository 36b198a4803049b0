/*
 * Searches PATH for a program and, with that, starts the desktop's opener on a URL or file.
 * osOpenInShell gives up when the search fails.
 */
#include "platform/os_shell_open.h"

#include "platform/os_environment.h"
#include "platform/os_process.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool osFindInPath(const std::string& name, std::string& path)
{
    const char* list = std::getenv("PATH");
    if (list == nullptr || name.empty() || name.find('/') != std::string::npos)
        return false;
    const std::string folders = list;
    // begin may equal the size, so a last empty entry is still visited. For "/bin:/usr/bin", 13
    // characters long, begin is 0, then 5, then 14, which ends the loop.
    for (std::size_t begin = 0; begin <= folders.size();) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        // An empty entry in PATH traditionally means the current directory, so it is skipped like
        // a relative one.
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        // Folders usually pass the X_OK test too, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
    }
    return false;
}

bool osOpenInShell(const std::string& target)
{
    sOSSpawnRequest request;
    if (target.empty() || !osFindInPath("xdg-open", request.program))
        return false;
    request.arguments = {request.program, target};
    sOSEnvironment::processStrings(request.environment);
    request.detached = true;
    // The child is reaped in the background once it ends.
    sOSChildProcess opener;
    return opener.spawn(request) == 0;
}
