#pragma once

#include <cstdint>
#include <string>

// What the file system holds at a path. Only regular files and directories count:
// a FIFO, socket or device reads as missing.
enum class eOSPathType { missing, file, directory };

struct sOSPathStatus {
    eOSPathType type = eOSPathType::missing;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // seconds since 1970, UTC
    std::int64_t modifiedNanoseconds = 0;  // within modifiedSeconds
    std::int64_t changedSeconds = 0;       // the status change time
    std::int64_t changedNanoseconds = 0;
    // The file's identity: a file replaced under the same name differs in them.
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
};

// Path queries and changes of the file system. A path that holds a NUL byte is
// refused by every operation. Symbolic links are followed.
class sOSFileSystem {
public:
    static sOSPathStatus statPath(const std::string& path);
    // The status of a name inside the directory open on directoryHandle.
    static sOSPathStatus statInDirectory(int directoryHandle, const std::string& name);
    // The process's current directory, however long it is.
    static bool currentDirectory(std::string& path);
    static bool changeDirectory(const std::string& path);
    // $TMPDIR, else "/tmp/", always ending with '/'.
    static void tempDirectory(std::string& path);
    // Makes one directory; true also when a directory is already there.
    static bool makeDirectory(const std::string& path);
    static bool holdsNul(const std::string& path) { return path.find('\0') != std::string::npos; }
};
