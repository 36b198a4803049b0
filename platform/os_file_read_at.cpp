/*
 * Reads a block at a given offset with pread, repeating short reads until the block is full or the
 * file ends.
 */
#include "platform/os_file_read_at.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

long long osReadFileAt(const sOSFile& file, std::uint64_t offset, void* data, std::size_t count)
{
    // pread takes a signed off_t, so a larger offset would turn negative in the cast below.
    if (!file.isOpen() || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return -1;
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(file.handle(), out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means the end of the file, so the result can be less than count, even 0.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}
