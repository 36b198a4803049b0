/*
 * Answers path queries and makes small changes through direct system calls, reporting failure by
 * return value. Both status queries go through statAt, which differs only in the directory that a
 * relative name starts from. makeDirectory uses the same query to settle what already stands at a
 * taken name.
 */
#include "platform/os_file_system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

sOSPathStatus statAt(int directoryHandle, const std::string& path)
{
    sOSPathStatus status;
    // Each early return hands back the default status, so a failed call and an unsupported file
    // type both read as missing with zero fields.
    struct stat st {};
    if (path.empty() || sOSFileSystem::holdsNul(path) || ::fstatat(directoryHandle, path.c_str(), &st, 0) != 0)
        return status;
    if (S_ISREG(st.st_mode))
        status.type = eOSPathType::file;
    else if (S_ISDIR(st.st_mode))
        status.type = eOSPathType::directory;
    else
        return status;
    status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    status.modifiedSeconds = st.st_mtim.tv_sec;
    status.modifiedNanoseconds = st.st_mtim.tv_nsec;
    status.changedSeconds = st.st_ctim.tv_sec;
    status.changedNanoseconds = st.st_ctim.tv_nsec;
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    return status;
}

}  // namespace

sOSPathStatus sOSFileSystem::statPath(const std::string& path)
{
    return statAt(AT_FDCWD, path);
}

sOSPathStatus sOSFileSystem::statInDirectory(int directoryHandle, const std::string& name)
{
    return statAt(directoryHandle, name);
}

bool sOSFileSystem::currentDirectory(std::string& path)
{
    path.clear();
    std::vector<char> buffer(256);
    // ERANGE alone means the buffer was too short. It doubles from 256 to 512, 1024 and so on
    // until the path fits; another error leaves path empty.
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            path = buffer.data();
            return true;
        }
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool sOSFileSystem::changeDirectory(const std::string& path)
{
    return !path.empty() && !holdsNul(path) && ::chdir(path.c_str()) == 0;
}

void sOSFileSystem::tempDirectory(std::string& path)
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also keeps path.back() below valid.
    path = (dir != nullptr && *dir != '\0') ? dir : "/tmp/";
    if (path.back() != '/')
        path.push_back('/');
}

bool sOSFileSystem::makeDirectory(const std::string& path)
{
    if (path.empty() || holdsNul(path))
        return false;
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // Someone else may have made it between our look and our mkdir.
    return errno == EEXIST && statPath(path).type == eOSPathType::directory;
}
