/*
 * Claims a per-user lock by opening a file in the runtime folder, checking it and taking a
 * non-blocking flock on it. The descriptor is stored only once the lock is held, so held() is true
 * exactly then.
 */
#include "platform/os_instance_lock.h"

#include "platform/os_runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

sOSInstanceLock::~sOSInstanceLock() { release(); }

void sOSInstanceLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);  // drops the flock
    fd_ = -1;
}

eOSInstanceClaim sOSInstanceLock::claim(const std::string& fileName)
{
    // A lock already held is given up first, even if the new claim then fails.
    release();
    // A slash could lead openat out of the runtime folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos)
        return eOSInstanceClaim::failed;
    sOSRuntimeDirectory folder;
    if (!folder.open())
        return eOSInstanceClaim::failed;
    const int fd = ::openat(folder.handle(), fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            0600);
    if (fd < 0)
        return eOSInstanceClaim::failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return eOSInstanceClaim::failed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is read before close, which may overwrite it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? eOSInstanceClaim::heldElsewhere : eOSInstanceClaim::failed;
    }
    fd_ = fd;
    return eOSInstanceClaim::claimed;
}
