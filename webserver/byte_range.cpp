/*
 * Turns the numbers of a range request into the first and last byte to send.
 */
#include "webserver/byte_range.h"

ereturnvalue fitByteRange(bool hasRange, std::int64_t start, std::int64_t end, std::uint64_t size,
                          std::int64_t& first, std::int64_t& last)
{
    first = last = -1;
    if (!hasRange || (start < 0 && end < 0))
        return rvOK;
    if (size == 0)
        return rvInvalidInput;
    // Size is above 0 here, so this cannot wrap around.
    const std::uint64_t lastByte = size - 1;
    if (start < 0) {
        // "-n": the last n bytes, or the whole file when it is shorter.
        if (end == 0)
            return rvInvalidInput;
        // Size 1000 and "-200" give bytes 800 to 999.
        const std::uint64_t count = static_cast<std::uint64_t>(end) < size ? static_cast<std::uint64_t>(end) : size;
        first = static_cast<std::int64_t>(size - count);
        last = static_cast<std::int64_t>(lastByte);
        return rvIncomplete;
    }
    if (static_cast<std::uint64_t>(start) >= size)
        return rvInvalidInput;
    if (end >= 0 && end < start)
        return rvInvalidInput;
    first = start;
    // An open end, or one past the file, stops at the last byte: 900 to 5000 of 1000 gives 900 to
    // 999.
    last = end < 0 || static_cast<std::uint64_t>(end) > lastByte ? static_cast<std::int64_t>(lastByte) : end;
    return rvIncomplete;
}
