/*
 * Keeps one desktop entry per name in the user's autostart folder and tells whether it is there.
 * isPresent, create and remove all go through entryPath, which checks the name, makes the folder
 * if needed and builds the file's path; its failure is what they report as unavailable. create
 * writes a temporary file and renames it, so a reader meets the old entry or the whole new one.
 */
#include "platform/os_autostart.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Makes the folder and the missing ones above it (0755 less the umask).
bool makeFolders(const std::string& path)
{
    if (path.empty() || holdsNul(path))
        return false;
    // The search starts at 1 to step over a leading slash. "/a/b" gives the parts "/a" and then
    // "/a/b", where cut is npos and the loop ends.
    for (std::size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        struct stat st {};
        // A part that exists already is fine only if it is a directory; stat follows links, so a
        // link to a directory passes.
        if (::mkdir(part.c_str(), 0755) != 0 && (errno != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return false;
        if (cut == std::string::npos)
            return true;
    }
}

bool entryPath(const std::string& name, std::string& path)
{
    // A slash in the name would lead out of the autostart folder.
    if (name.empty() || name.find('/') != std::string::npos || holdsNul(name))
        return false;
    const std::string folder = sOSAutostart::directory();
    if (!makeFolders(folder))
        return false;
    path = folder + "/" + name + ".desktop";
    return true;
}

bool readWhole(const std::string& path, std::string& text, bool& missing)
{
    missing = false;
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the check for a regular file then
    // turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero bytes is the end of the file and a success; a negative count is an error.
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the text, so the next one goes on from there.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string sOSAutostart::directory()
{
    if (std::string own = variable("LWWS_AUTOSTART_DIR"); !own.empty())
        return own;
    // A relative XDG_CONFIG_HOME is to be ignored, as its definition says.
    if (std::string config = variable("XDG_CONFIG_HOME"); !config.empty() && config.front() == '/')
        return config + "/autostart";
    return variable("HOME") + "/.config/autostart";
}

eOSAutostart sOSAutostart::isPresent(const std::string& name, bool& present)
{
    present = false;
    std::string path;
    if (!entryPath(name, path))
        return eOSAutostart::unavailable;
    std::string text;
    bool missing = false;
    // An entry that does not exist is an answer, not a failure: done, with present left false.
    if (!readWhole(path, text, missing))
        return missing ? eOSAutostart::done : eOSAutostart::failed;
    // The key must stand at the start of a line, so "TryExec=" does not count.
    present = text.rfind("Exec=", 0) == 0 || text.find("\nExec=") != std::string::npos;
    return eOSAutostart::done;
}

// For example /a$b%c becomes "/a\\$b%%c", quotes included. The dollar sign gets two backslashes
// because the value's own unescaping takes one of them away.
std::string sOSAutostart::execValue(const std::string& program)
{
    // The desktop-entry rules: a quoted argument escapes '"', '`', '$' and '\'
    // with a backslash, and '%' (a field code) is doubled; the value itself
    // escapes the backslash once more, and has no line breaks.
    std::string value = "\"";
    for (char c : program) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            value += "\\\\";
            value += c;
            break;
        case '\\':
            // Four backslashes for one: doubled for the quoted argument, then doubled again for
            // the value.
            value += "\\\\\\\\";
            break;
        case '%':
            value += "%%";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value + "\"";
}

eOSAutostart sOSAutostart::create(const std::string& name, const std::string& program)
{
    std::string path;
    if (!entryPath(name, path))
        return eOSAutostart::unavailable;
    if (holdsNul(program))
        return eOSAutostart::failed;
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + execValue(program) + "\n";
    // It lies beside the target because a rename works only within one file system.
    const std::string temporary = path + ".tmp";
    // A temporary file left from an earlier run is emptied and used again; O_NOFOLLOW makes the
    // open fail when a link stands in its place.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return eOSAutostart::failed;
    // Synced before the rename, so that the new name does not come to stand for data not yet on
    // disk.
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when the writing
    // failed.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return eOSAutostart::done;
    ::unlink(temporary.c_str());
    return eOSAutostart::failed;
}

eOSAutostart sOSAutostart::remove(const std::string& name)
{
    std::string path;
    if (!entryPath(name, path))
        return eOSAutostart::unavailable;
    // An entry that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? eOSAutostart::done : eOSAutostart::failed;
}
