#include "platform/os_named_object.h"

#include "platform/os_runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool plainName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool flockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Byte 0 of the file carries an OFD write lock while a holder joins, so that
// two openers never both find "no other holder": a flock cannot be turned from
// exclusive to shared atomically. The kernel drops it when its holder dies.
bool setJoinGuard(int fd, bool take)
{
    struct flock range {};
    range.l_type = take ? F_WRLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    while (::fcntl(fd, take ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

eOSNamedResult openError(int error)
{
    switch (error) {
    case ENOENT:
        return eOSNamedResult::missing;
    case ELOOP:   // a symbolic link, refused by O_NOFOLLOW
    case EISDIR:
    case EACCES:
    case EPERM:
    case ENXIO:
        return eOSNamedResult::refused;
    default:
        return eOSNamedResult::failed;
    }
}

}  // namespace

sOSNamedObject::~sOSNamedObject() { close(); }

void sOSNamedObject::close()
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    if (fd_ >= 0)
        ::close(fd_);  // drops the flock and any OFD lock of this holder
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
    created_ = false;
}

eOSNamedResult sOSNamedObject::open(std::string_view name, std::size_t size, eOSNamedOpen how,
                                    tInitialise initialise)
{
    close();
    path_.clear();
    if (!plainName(name) || size == 0)
        return eOSNamedResult::refused;
    sOSRuntimeDirectory folder;
    if (!folder.open())
        return eOSNamedResult::failed;
    std::string file(name);
    path_ = folder.path() + "/" + file;

    // O_NONBLOCK keeps a planted FIFO or device from blocking the open; it is
    // refused just below and means nothing for a regular file.
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (how != eOSNamedOpen::existing)
        flags |= O_CREAT;
    int fd;
    do {
        fd = ::openat(folder.handle(), file.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return openError(errno);
    fd_ = fd;

    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        close();
        return eOSNamedResult::failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        close();
        return eOSNamedResult::refused;
    }
    if (!setJoinGuard(fd_, true)) {
        close();
        return eOSNamedResult::failed;
    }
    eOSNamedResult result = join(size, how, initialise);
    if (result != eOSNamedResult::opened) {
        close();
        return result;
    }
    setJoinGuard(fd_, false);
    return result;
}

eOSNamedResult sOSNamedObject::join(std::size_t size, eOSNamedOpen how, tInitialise initialise)
{
    bool alone = flockRetrying(fd_, LOCK_EX | LOCK_NB);
    if (!alone && errno != EWOULDBLOCK)
        return eOSNamedResult::failed;
    if (alone && how == eOSNamedOpen::existing)
        return eOSNamedResult::missing;
    if (!alone && how == eOSNamedOpen::createOnly)
        return eOSNamedResult::exists;

    if (alone) {
        // Truncating to nothing first zero-fills whatever a former holder left.
        if (::fchmod(fd_, 0600) != 0 || ::ftruncate(fd_, 0) != 0 ||
            ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return eOSNamedResult::failed;
    } else {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(size))
            return eOSNamedResult::failed;
    }

    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED)
        return eOSNamedResult::failed;
    data_ = data;
    size_ = size;
    if (alone && initialise != nullptr && !initialise(data_, size_))
        return eOSNamedResult::failed;

    // The creator trades its exclusive lock for a shared one; a joiner takes
    // one. Neither waits: only a holder inside the join guard ever locks exclusively.
    if (!flockRetrying(fd_, LOCK_SH))
        return eOSNamedResult::failed;
    created_ = alone;
    return eOSNamedResult::opened;
}
