/*
 * Tells whether files read earlier still look the same, by comparing their recorded status with a
 * fresh one; their contents are not read.
 */
#include "script/source_stamp.h"

#include <algorithm>

bool sameFileStatus(const sOSPathStatus& a, const sOSPathStatus& b)
{
    // Requiring a file here makes two equal statuses of something else, such as a directory, count
    // as different.
    return a.type == eOSPathType::file && a.type == b.type && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds &&
           a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds &&
           a.inode == b.inode && a.device == b.device;
}

bool sScriptFileStamp::unchanged() const
{
    return sameFileStatus(status, sOSFileSystem::statPath(path));
}

bool allUnchanged(const std::vector<sScriptFileStamp>& stamps)
{
    // An empty list counts as unchanged.
    return std::all_of(stamps.begin(), stamps.end(), [](const sScriptFileStamp& stamp) { return stamp.unchanged(); });
}
