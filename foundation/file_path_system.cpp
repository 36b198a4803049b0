/*
 * Puts the path text to the file system through sOSFileSystem and turns the answers into path
 * kinds and result codes. The 32-bit stat and kind both rest on the 64-bit stat, and
 * ensureDirectory uses kind to decide whether createDirectories is needed.
 */
#include "foundation/date_time.h"
#include "foundation/file_path.h"
#include "foundation/path_components.h"
#include "foundation/size_clamp.h"

#include "platform/os_file_system.h"

epathkind sXPFilePath::stat(std::uint64_t& size, sXPDateTime& modified) const
{
    // Both outputs are reset first, so an empty or missing path leaves no values from an earlier
    // call.
    size = 0;
    modified.clear();
    sXPFilePath query(*this);
    // The slash is taken off a copy for the query, and remembering that it was there tells the two
    // missing kinds apart: an absent "/x/" is pathMissingDirectory, an absent "/x" is pathMissing.
    const bool stripped = query.stripTrailingSeparator();
    if (query.text_.empty())
        return pathEmpty;
    const sOSPathStatus status = sOSFileSystem::statPath(query.text_);
    if (status.type == eOSPathType::missing)
        return stripped ? pathMissingDirectory : pathMissing;
    modified.setTime(status.modifiedSeconds);
    size = status.size;
    return status.type == eOSPathType::directory ? pathDirectory : pathFile;
}

epathkind sXPFilePath::stat(std::uint32_t& size, sXPDateTime& modified) const
{
    std::uint64_t fullSize = 0;
    const epathkind result = stat(fullSize, modified);
    // A size that does not fit becomes the largest 32-bit value instead of wrapping to a small
    // one.
    size = clampToUnsigned32(fullSize);
    return result;
}

epathkind sXPFilePath::kind() const
{
    std::uint64_t size = 0;
    sXPDateTime modified;
    return stat(size, modified);
}

ereturnvalue sXPFilePath::setToCurrentDirectory()
{
    // A failed query empties the text, so the former path is not mistaken for the current
    // directory and the result is rvEmpty.
    if (!sOSFileSystem::currentDirectory(text_))
        text_.clear();
    return isSet();
}

ereturnvalue sXPFilePath::setToTempDirectory()
{
    sOSFileSystem::tempDirectory(text_);
    return isSet();
}

ereturnvalue sXPFilePath::makeCurrentDirectory() const
{
    if (text_.empty())
        return rvEmpty;
    return sOSFileSystem::changeDirectory(text_) ? rvOK : rvFileError;
}

ereturnvalue sXPFilePath::ensureDirectory() const
{
    switch (kind()) {
    case pathDirectory:
        return rvOK;
    case pathMissing:
    case pathMissingDirectory:
        return createDirectories();
    // A file in the place of the directory ends here, and so does an empty path.
    default:
        return rvFileError;
    }
}

ereturnvalue sXPFilePath::createDirectories() const
{
    if (text_.empty())
        return rvFileError;
    // Each directory is made by its full path, so the process's current
    // directory, which other threads rely on, is never touched.
    std::string made = isRelative() ? "" : "/";
    sXPPathComponents parts(text_);
    std::string_view part;
    while (parts.next(part)) {
        made.append(part);
        // For "/a/b" this checks "/a" and then "/a/b", making only what is not yet a directory.
        // Directories made before a failure are left in place.
        if (sOSFileSystem::statPath(made).type != eOSPathType::directory && !sOSFileSystem::makeDirectory(made))
            return rvFileError;
        made.push_back('/');
    }
    return rvOK;
}
