/*
 * Wraps one file descriptor: the open functions differ only in flags and pass through openWith,
 * which checks what was opened before the object takes it over. read and writeAll repeat the
 * system call until the whole count is done, and close may be called at any time. The object owns
 * its descriptor, with -1 for none, and moving hands it on. Rename and remove work on paths alone.
 */
#include "platform/os_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool holdsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

eOSFileOpen openError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // a FIFO without a reader, a device that is not there
        return eOSFileOpen::missing;
    case EEXIST:
        return eOSFileOpen::exists;
    case EACCES:
    case EPERM:
        return eOSFileOpen::denied;
    default:
        return eOSFileOpen::failed;
    }
}

}  // namespace

sOSFile::~sOSFile() { close(); }

// The source is set to -1 so that its destructor does not close the descriptor now held here.
sOSFile::sOSFile(sOSFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

sOSFile& sOSFile::operator=(sOSFile&& other) noexcept {
    // Without this test a move onto itself would close the file and lose it.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

eOSFileOpen sOSFile::openWith(const std::string& path, int flags, unsigned mode, bool regularOnly) {
    // The old file is closed first, so a failed open leaves the object without one.
    close();
    // c_str would end at a NUL inside the path and so name another file.
    if (path.empty() || holdsNul(path)) return path.empty() ? eOSFileOpen::missing : eOSFileOpen::failed;
    // O_NONBLOCK keeps the open of a FIFO from waiting for its other end; it is
    // cleared again at once, so reads and writes block as usual.
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return openError(errno);

    // The check is made on the open descriptor, not on the path, so it tells of the very file that
    // was opened.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return eOSFileOpen::failed;
    }
    // Directories are refused in every mode; devices and FIFOs pass only where regularOnly is
    // false, as in openWrite and openAppend.
    if ((regularOnly && !S_ISREG(st.st_mode)) || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return eOSFileOpen::missing;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return eOSFileOpen::failed;
    }
    fd_ = fd;
    return eOSFileOpen::opened;
}

eOSFileOpen sOSFile::openRead(const std::string& path) {
    return openWith(path, O_RDONLY, 0, true);
}

eOSFileOpen sOSFile::openWrite(const std::string& path, unsigned mode) {
    return openWith(path, O_WRONLY | O_CREAT | O_TRUNC, mode, false);
}

eOSFileOpen sOSFile::openAppend(const std::string& path, unsigned mode) {
    return openWith(path, O_WRONLY | O_CREAT | O_APPEND, mode, false);
}

eOSFileOpen sOSFile::openCreate(const std::string& path, unsigned mode) {
    // With O_EXCL a file that is already there gives exists and is left untouched.
    return openWith(path, O_WRONLY | O_CREAT | O_EXCL, mode, true);
}

long long sOSFile::read(void* data, std::size_t count) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd_, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: the result is then less than count, and 0 when nothing was left. An error
        // gives -1 even if some bytes had been read.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

namespace {

// Bytes that writeAll may still write on this thread, over all its files; -1 means no limit.
thread_local long long writeBudget = -1;

}  // namespace

void osFailFileWritesAfter(long long bytes) {
    writeBudget = bytes < 0 ? -1 : bytes;
}

bool sOSFile::writeAll(const void* data, std::size_t count) {
    if (fd_ < 0) return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        std::size_t chunk = count - done;
        if (writeBudget >= 0) {
            if (writeBudget == 0) {
                // Set by hand so that the caller sees the same error as on a full disk.
                errno = ENOSPC;
                return false;
            }
            // With a budget of 10 and a count of 25, the first round writes 10 bytes and the
            // second fails. Those 10 bytes stay in the file.
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(writeBudget));
        }
        ssize_t put = ::write(fd_, in + done, chunk);
        if (put > 0 && writeBudget >= 0) writeBudget -= put;
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Nothing written and no error would otherwise make the loop run for ever.
        if (put == 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool sOSFile::sync() {
    if (fd_ < 0) return false;
    return ::fsync(fd_) == 0;
}

bool sOSFile::info(sOSFileInfo& result) const {
    // Cleared first, so a failed call leaves default values and not those of an earlier file.
    result = sOSFileInfo{};
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    result.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    result.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    result.modifiedNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    result.inode = static_cast<std::uint64_t>(st.st_ino);
    result.device = static_cast<std::uint64_t>(st.st_dev);
    result.regular = S_ISREG(st.st_mode);
    result.directory = S_ISDIR(st.st_mode);
    return true;
}

bool sOSFile::close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close fails (EINTR included): never retry.
    return ::close(fd) == 0;
}

bool osRenameFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || holdsNul(from) || holdsNul(to)) return false;
    // An existing target is replaced.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool osRemoveFile(const std::string& path) {
    if (path.empty() || holdsNul(path)) return false;
    return ::unlink(path.c_str()) == 0;
}
