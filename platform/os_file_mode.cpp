/*
 * Reads a file's permission bits by path and sets them on an open descriptor, and turns errno into
 * text.
 */
#include "platform/os_file_mode.h"

#include "platform/os_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool osFileMode(const std::string& path, unsigned& mode)
{
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return false;
    // The mask drops the file type bits, so a regular file with st_mode 0100644 gives 0644.
    mode = st.st_mode & 07777;
    return true;
}

bool osSetFileMode(const sOSFile& file, unsigned mode)
{
    return file.isOpen() && ::fchmod(file.handle(), static_cast<mode_t>(mode & 07777)) == 0;
}

std::string osLastErrorText()
{
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be the buffer.
    return ::strerror_r(errno, buffer, sizeof buffer);
}
