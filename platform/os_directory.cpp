/*
 * Reads a directory through a DIR stream that the object owns and closes. open must succeed before
 * next gives entries; without a stream next returns false.
 */
#include "platform/os_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

sOSDirectory::~sOSDirectory()
{
    close();
}

bool sOSDirectory::open(const std::string& path)
{
    close();
    if (path.empty() || sOSFileSystem::holdsNul(path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // On success the stream owns the descriptor and closedir closes it; only on failure is it
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    stream_ = dir;
    return true;
}

bool sOSDirectory::next(sOSDirectoryItem& item)
{
    DIR* dir = static_cast<DIR*>(stream_);
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        item.name = entry->d_name;
        // Looked up relative to the open directory, so a renamed path does not matter.
        item.status = sOSFileSystem::statInDirectory(::dirfd(dir), item.name);
        if (item.status.type != eOSPathType::missing)
            return true;
    }
    return false;
}

void sOSDirectory::close()
{
    if (stream_ != nullptr)
        ::closedir(static_cast<DIR*>(stream_));
    stream_ = nullptr;
}
