#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What fstat says of an open file.
struct sOSFileInfo {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;   // since 1970, UTC
    std::int32_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    bool regular = false;
    bool directory = false;
};

enum class eOSFileOpen {
    opened,
    missing,  // no such file; for reading also anything that is not a regular file
    exists,   // openCreate found the name taken
    denied,   // no permission
    failed,   // any other failure, a path holding a NUL byte included
};

// An open file descriptor, closed when the object goes. Every open is
// close-on-exec and never becomes a controlling terminal; a path holding a NUL
// byte is refused.
class sOSFile {
public:
    sOSFile() = default;
    ~sOSFile();
    sOSFile(sOSFile&& other) noexcept;
    sOSFile& operator=(sOSFile&& other) noexcept;
    sOSFile(const sOSFile&) = delete;
    sOSFile& operator=(const sOSFile&) = delete;

    // Reading: only a regular file opens; a FIFO, socket or device is missing,
    // and opening one never blocks.
    eOSFileOpen openRead(const std::string& path);
    // Writing from the start (created when absent, truncated when present).
    eOSFileOpen openWrite(const std::string& path, unsigned mode = 0666);
    // Writing at the end (created when absent).
    eOSFileOpen openAppend(const std::string& path, unsigned mode = 0666);
    // A new file with exactly this mode (before the umask); exists when the name is taken.
    eOSFileOpen openCreate(const std::string& path, unsigned mode);

    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }

    // Reads until count bytes or the end of the file; returns the bytes read, -1 on error.
    long long read(void* data, std::size_t count);
    // Writes all count bytes (short writes and interruptions are retried).
    bool writeAll(const void* data, std::size_t count);
    bool sync();
    bool info(sOSFileInfo& result) const;
    // Closes and tells whether the close succeeded; true when nothing was open.
    bool close();

private:
    eOSFileOpen openWith(const std::string& path, int flags, unsigned mode, bool regularOnly);

    int fd_ = -1;
};

// Tests only: on the calling thread, writeAll fails as a full disk does
// (ENOSPC) once this many more bytes have been written; -1, the default, never.
void osFailFileWritesAfter(long long bytes);

// Both refuse a path holding a NUL byte. Rename replaces an existing target atomically.
bool osRenameFile(const std::string& from, const std::string& to);
bool osRemoveFile(const std::string& path);
