/*
 * Stores a service's configuration and status as small text records, one "key value" line per
 * field, and tells which process holds a service's lock. The render functions and their parse
 * partners share the key names, so a renamed key has to change in both. Text goes to disk through
 * writeFileAtomically and comes back through readFile; both return 0 or an errno value. The parse
 * functions fill in only the fields they find.
 */
#include "platform/os_service_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace osservicefiles {

// A valid name is exactly one path component, which keeps folderOf below the database folder.
bool validName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string folderOf(const std::string& database, const std::string& name)
{
    std::string folder = database;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    for (char c : name) {
        // Lower-casing gives "Web" and "web" the same folder. The cast is needed because tolower
        // is undefined for negative values other than EOF.
        folder += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folder;
}

int writeFileAtomically(const std::string& folder, const char* fileName, const std::string& text)
{
    const std::string target = folder + "/" + fileName;
    // The temporary file lies in the target's folder because rename is atomic only within one file
    // system; readers see the old text or the new, not a part. The process id keeps two processes
    // from writing to one temporary file.
    const std::string temporary = target + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return errno;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    return 0;
}

int readFile(const std::string& path, std::string& text)
{
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            ::close(fd);
            return error;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

// "key value" lines; a value runs to the end of its line.
bool nextField(std::istringstream& in, std::string& key, std::string& value)
{
    std::string line;
    while (std::getline(in, line)) {
        // Only the first blank splits, so "programPath /opt/my app" gives the value "/opt/my app".
        // Lines without a blank are passed over.
        const auto blank = line.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        key = line.substr(0, blank);
        value = line.substr(blank + 1);
        return true;
    }
    return false;
}

std::uint32_t number(const std::string& text)
{
    // Text that does not start with a number gives 0, not an error.
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Values are single lines: a line end in a value would start a field of its own.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string renderStatus(const sOSServiceStatus& s)
{
    std::ostringstream out;
    out << "serviceType " << s.serviceType << "\ncurrentState " << s.currentState << "\ncontrolsAccepted "
        << s.controlsAccepted << "\nexitCode " << s.exitCode << "\nserviceExitCode " << s.serviceExitCode
        << "\ncheckPoint " << s.checkPoint << "\nwaitHint " << s.waitHint << "\nprocessId " << s.processId
        << "\n";
    return out.str();
}

bool parseStatus(const std::string& text, sOSServiceStatus& s)
{
    std::istringstream in(text);
    std::string key;
    std::string value;
    bool any = false;
    while (nextField(in, key, value)) {
        // Unknown keys are ignored but count here; fields without a line keep the values the
        // caller had in s.
        any = true;
        if (key == "serviceType") {
            s.serviceType = number(value);
        } else if (key == "currentState") {
            s.currentState = number(value);
        } else if (key == "controlsAccepted") {
            s.controlsAccepted = number(value);
        } else if (key == "exitCode") {
            s.exitCode = number(value);
        } else if (key == "serviceExitCode") {
            s.serviceExitCode = number(value);
        } else if (key == "checkPoint") {
            s.checkPoint = number(value);
        } else if (key == "waitHint") {
            s.waitHint = number(value);
        } else if (key == "processId") {
            s.processId = static_cast<int>(number(value));
        }
    }
    return any;
}

std::string renderConfig(const sOSServiceConfig& c)
{
    std::ostringstream out;
    // Only the strings need oneLine: a display name "A\nB" is stored as "A B", where a raw line
    // end would put "B" on a line of its own.
    out << "name " << oneLine(c.name) << "\ndisplayName " << oneLine(c.displayName) << "\nprogramPath "
        << oneLine(c.programPath) << "\nserviceType " << c.serviceType << "\nstartType " << c.startType
        << "\nerrorControl " << c.errorControl << "\n";
    return out.str();
}

bool parseConfig(const std::string& text, sOSServiceConfig& c)
{
    std::istringstream in(text);
    std::string key;
    std::string value;
    bool havePath = false;
    while (nextField(in, key, value)) {
        if (key == "name") {
            c.name = value;
        } else if (key == "displayName") {
            c.displayName = value;
        } else if (key == "programPath") {
            c.programPath = value;
            // The program path is the one field a configuration must have; its line is enough,
            // even with an empty value.
            havePath = true;
        } else if (key == "serviceType") {
            c.serviceType = number(value);
        } else if (key == "startType") {
            c.startType = number(value);
        } else if (key == "errorControl") {
            c.errorControl = number(value);
        }
    }
    return havePath;
}

int lockHolder(const std::string& folder)
{
    const std::string path = folder + "/" + kLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    struct flock probe {};
    // A write lock conflicts with read and write locks alike, and start and length 0 cover the
    // whole file.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // F_GETLK overwrites probe with a lock in the way, or sets l_type to F_UNLCK when there is
    // none. A lock of the calling process is never in the way, so a service asking about itself
    // gets 0.
    int holder = 0;
    // A process-associated lock names its holder, which an open-file lock would not.
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
        holder = probe.l_pid;
    }
    ::close(fd);
    return holder;
}

}  // namespace osservicefiles
