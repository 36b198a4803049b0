#pragma once

#include "platform/os_file_system.h"

#include <string>

// One entry of an open directory: its name and what it is (links followed).
struct sOSDirectoryItem {
    std::string name;
    sOSPathStatus status;
};

// An open directory, read entry by entry ("." and ".." included, in the order
// the file system gives them). Entries that are neither a regular file nor a
// directory, and entries that vanish while being read, are left out.
class sOSDirectory {
public:
    sOSDirectory() = default;
    ~sOSDirectory();
    sOSDirectory(const sOSDirectory&) = delete;
    sOSDirectory& operator=(const sOSDirectory&) = delete;

    bool open(const std::string& path);
    bool next(sOSDirectoryItem& item);
    void close();

private:
    void* stream_ = nullptr;  // the DIR stream
};
