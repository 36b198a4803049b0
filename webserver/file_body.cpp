/*
 * Hands out one byte range of a file, from shared memory or an open file, and counts in delivered_
 * what has gone, so that repeated readPiece calls continue where the last one ended.
 */
#include "webserver/file_body.h"

#include <algorithm>
#include <cstring>

#include "platform/os_file_read_at.h"

std::string_view sHTTPFileBody::bytes() const
{
    if (!content)
        return {};
    return content->view().substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

long long sHTTPFileBody::readPiece(void* data, std::size_t count)
{
    const std::uint64_t left = length - delivered_;
    // With length 10, 8 delivered and count 4, only 2 are wanted.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
    if (wanted == 0)
        return 0;
    long long got = 0;
    if (content) {
        std::memcpy(data, bytes().data() + delivered_, wanted);
        got = static_cast<long long>(wanted);
    } else {
        got = osReadFileAt(file, offset + delivered_, data, wanted);
    }
    // An error or an early end leaves the position where it was.
    if (got > 0)
        delivered_ += static_cast<std::uint64_t>(got);
    return got;
}

void sHTTPFileBody::clear()
{
    content.reset();
    file.close();
    offset = length = fileSize = delivered_ = 0;
    modified.clear();
}
