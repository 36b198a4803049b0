#pragma once

#include <string>

// The folder that holds this user's named objects (status block, events, locks):
// LWWS_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/lwws, else /tmp/lwws-<uid>.
// The variables are read at every call, so a test can point it elsewhere.
std::string osRuntimeDirectoryPath();

// The runtime folder, held open so that files are made in the very folder that
// was checked, whatever its path names later.
class sOSRuntimeDirectory {
public:
    sOSRuntimeDirectory() = default;
    ~sOSRuntimeDirectory();
    sOSRuntimeDirectory(const sOSRuntimeDirectory&) = delete;
    sOSRuntimeDirectory& operator=(const sOSRuntimeDirectory&) = delete;

    // Creates the folder (mode 0700) when it is missing, its parent being there,
    // and opens it. Refuses a symbolic link, anything but a directory, a folder
    // owned by another user and one that others may write to.
    bool open();
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
