/*
 * Reads and changes registry values by turning a key path into a file path and working on that
 * file under a flock. Reading locks the file shared, parses all of it and copies one value out.
 * Writing and deleting both go through rewriteKey, which holds the exclusive lock from the read
 * until the new text has been renamed into place, so two writers cannot lose each other's change.
 * No state is kept between calls, so each starts from the root folder and what is on disk.
 */
#include "platform/os_registry.h"

#include "platform/os_registry_format.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t largestKeyFile = 16 * 1024 * 1024;

// One open key file, locked for as long as the object lives.
class sKeyFile {
public:
    sKeyFile() = default;
    ~sKeyFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    sKeyFile(const sKeyFile&) = delete;
    sKeyFile& operator=(const sKeyFile&) = delete;

    // Opens and locks the file that path names now: a file that a writer
    // replaced while this one waited for its lock is let go and the new one taken.
    bool openLocked(const std::string& path, int lockOperation)
    {
        // A writer renames a new file over path, so a lock just won may belong to a file that no
        // longer has that name. The loop opens again until the locked inode and the one path names
        // agree, giving up after 100 tries.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (fd_ >= 0)
                ::close(fd_);
            // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test then
            // refuses; it changes nothing for a regular file.
            fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd_ < 0 || ::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode))
                return false;
            int locked;
            do {
                locked = ::flock(fd_, lockOperation);
            } while (locked != 0 && errno == EINTR);
            if (locked != 0)
                return false;
            struct stat now {};
            if (::lstat(path.c_str(), &now) == 0 && now.st_ino == info_.st_ino && now.st_dev == info_.st_dev)
                return true;
        }
        return false;
    }

    bool readAll(std::string& text) const
    {
        text.clear();
        char chunk[4096];
        for (;;) {
            ssize_t count = ::read(fd_, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            // The limit is tested before the append, so text never grows past it; a file of
            // exactly 16 MiB is still read.
            if (count < 0 || text.size() + static_cast<std::size_t>(count) > largestKeyFile)
                return false;
            if (count == 0)
                return true;
            text.append(chunk, static_cast<std::size_t>(count));
        }
    }

    unsigned mode() const { return info_.st_mode & 07777; }

private:
    int fd_ = -1;
    struct stat info_ {};
};

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Writes the text to a temporary file beside path and renames it over path.
// The caller holds the exclusive lock of the key file.
bool replaceFile(const std::string& path, const std::string& text, unsigned mode)
{
    // No key maps to this name, since a '.' in a key component is written as %2E.
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    // The file starts as 0600 and then gets the key file's mode with only the 0644 bits kept: 0664
    // becomes 0644, 0600 stays. The fsync comes before the rename so that a crash cannot leave the
    // key's name on data that never reached the disk.
    bool written = ::fchmod(fd, mode & 0644) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // close stands first in the condition so that it also runs after a failed write.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every folder of path that is missing, the root included.
bool makeFolders(const std::string& path)
{
    // Starting at 1 skips the leading '/': for "/var/lib" the loop makes "/var" and the return
    // makes "/var/lib".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!makeFolder(path.substr(0, slash)))
            return false;
    }
    return makeFolder(path);
}

bool createKeyFile(const std::string& path)
{
    // O_EXCL leaves a key file that exists untouched with its values; losing a race to another
    // creator also counts as success.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        struct stat st {};
        return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    bool written = writeAll(fd, osRegistryRender({}));
    return ::close(fd) == 0 && written;
}

// The key file's full path; empty for a key path without components or one holding a NUL.
std::string keyFilePath(std::string_view keyPath)
{
    std::string file = osRegistryKeyFile(keyPath);
    if (file.empty() || file.find('\0') != std::string::npos)
        return {};
    return sOSRegistry::rootDirectory() + "/" + file;
}

bool readEntries(const sKeyFile& key, std::vector<sOSRegistryEntry>& entries)
{
    std::string text;
    return key.readAll(text) && osRegistryParse(text, entries);
}

// Opens the key for writing, lets change edit its values and writes them back.
template <typename Change>
bool rewriteKey(std::string_view keyPath, Change change)
{
    std::string path = keyFilePath(keyPath);
    sKeyFile key;
    std::vector<sOSRegistryEntry> entries;
    // The order matters: lock, then read, then change. When change returns false nothing is
    // written and the key file stays as it was.
    if (path.empty() || !key.openLocked(path, LOCK_EX) || !readEntries(key, entries) || !change(entries))
        return false;
    // key is still in scope here, so its lock lasts through the rename.
    return replaceFile(path, osRegistryRender(entries), key.mode());
}

}  // namespace

std::string sOSRegistry::rootDirectory()
{
    const char* root = std::getenv("LWWS_REGISTRY_DIR");
    return root != nullptr && *root != '\0' ? root : "/var/lib/lwws/registry";
}

bool sOSRegistry::keyExists(std::string_view keyPath)
{
    std::string path = keyFilePath(keyPath);
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sOSRegistry::createKey(std::string_view keyPath)
{
    std::string file = osRegistryKeyFile(keyPath);
    if (file.empty() || file.find('\0') != std::string::npos)
        return false;
    std::string root = rootDirectory();
    if (!makeFolders(root))
        return false;
    // Each key above this one: "a.key", then the folder "a", "a/b.key", ...
    std::string stem = file.substr(0, file.size() - 4);
    // For "a/b/c" this makes a.key, a, a/b.key and a/b, top down because each step needs the
    // folder made before it. Keys made before a failure stay.
    for (std::size_t slash = stem.find('/'); slash != std::string::npos; slash = stem.find('/', slash + 1)) {
        std::string above = root + "/" + stem.substr(0, slash);
        if (!createKeyFile(above + ".key") || !makeFolder(above))
            return false;
    }
    return createKeyFile(root + "/" + file);
}

bool sOSRegistry::readValue(std::string_view keyPath, std::string_view name, sOSRegistryValue& value)
{
    std::string path = keyFilePath(keyPath);
    sKeyFile key;
    std::vector<sOSRegistryEntry> entries;
    if (path.empty() || !key.openLocked(path, LOCK_SH) || !readEntries(key, entries))
        return false;
    const sOSRegistryEntry* entry = osRegistryFind(entries, name);
    if (entry == nullptr)
        return false;
    value = entry->value;
    return true;
}

bool sOSRegistry::writeValue(std::string_view keyPath, std::string_view name, const sOSRegistryValue& value)
{
    return rewriteKey(keyPath, [&](std::vector<sOSRegistryEntry>& entries) {
        // An existing entry keeps its place and spelling; only type and data change.
        if (sOSRegistryEntry* entry = osRegistryFind(entries, name))
            entry->value = value;
        else
            entries.push_back({std::string(name), value});
        return true;
    });
}

bool sOSRegistry::deleteValue(std::string_view keyPath, std::string_view name)
{
    return rewriteKey(keyPath, [&](std::vector<sOSRegistryEntry>& entries) {
        const sOSRegistryEntry* entry = osRegistryFind(entries, name);
        if (entry == nullptr)
            return false;
        // The pointer's distance from the first entry is its index: the third entry gives 2.
        entries.erase(entries.begin() + (entry - entries.data()));
        return true;
    });
}
