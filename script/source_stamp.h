#pragma once

#include <string>
#include <vector>

#include "platform/os_file_system.h"

// A file a compile read, with its status taken before it was read: a later
// status that differs in any field means the text may have changed.
struct sScriptFileStamp {
    std::string path;
    sOSPathStatus status;

    static sScriptFileStamp take(const std::string& path) { return {path, sOSFileSystem::statPath(path)}; }
    // The file at path still has the recorded status (a missing file never does).
    bool unchanged() const;
};

bool sameFileStatus(const sOSPathStatus& a, const sOSPathStatus& b);
bool allUnchanged(const std::vector<sScriptFileStamp>& stamps);
