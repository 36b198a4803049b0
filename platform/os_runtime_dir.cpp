/*
 * Picks this user's runtime folder from the environment and opens it. open() drops what was held,
 * makes the folder if needed, and keeps the descriptor and path only after the checks on that
 * descriptor have passed.
 */
#include "platform/os_runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string osRuntimeDirectoryPath()
{
    if (const char* own = std::getenv("LWWS_RUNTIME_DIR"); own != nullptr && *own != '\0')
        return own;
    // A relative XDG_RUNTIME_DIR is to be ignored, as its definition says.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        std::string path = xdg;
        if (path.back() != '/')
            path += '/';
        return path + "lwws";
    }
    return "/tmp/lwws-" + std::to_string(::geteuid());
}

sOSRuntimeDirectory::~sOSRuntimeDirectory() { close(); }

void sOSRuntimeDirectory::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool sOSRuntimeDirectory::open()
{
    // Done first so that a failed open leaves the object closed, not on the old folder.
    close();
    std::string path = osRuntimeDirectoryPath();
    if (path.find('\0') != std::string::npos)
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // O_NOFOLLOW: a link planted in place of the folder is refused, not followed.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // fstat looks at the folder already open, so a rename of the path in between changes nothing.
    // Mode 0755 passes, 0775 does not.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = std::move(path);
    return true;
}
