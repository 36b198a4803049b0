/*
 * Moves bytes between a byte buffer and one end of a child's standard stream. create opens the
 * pipe afresh, drain reads chunk by chunk until nothing is waiting or the data has ended, and feed
 * hands over the marked bytes and cuts off what was taken. The flags they leave behind tell a
 * waiting loop which pipes are still worth watching.
 */
#include "foundation/pipe.h"

#include "foundation/byte_buffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Grows capacity geometrically, so collecting a large output stays linear.
ereturnvalue makeRoom(sXPByteBuffer& buffer, std::size_t n)
{
    // The sum is taken in 64 bits because the buffer counts in int, where a large end mark plus n
    // could overflow before the limit is tested.
    constexpr std::int64_t top = std::numeric_limits<int>::max();
    const std::int64_t needed = static_cast<std::int64_t>(buffer.endMark()) + static_cast<std::int64_t>(n);
    if (needed > top)
        return rvMemAlloc;
    if (needed <= buffer.capacity())
        return rvOK;
    // With a capacity and end mark of 65536 and 100 new bytes, 65636 are needed and 131072 are
    // reserved.
    const std::int64_t doubled = std::min<std::int64_t>(top, std::int64_t{2} * buffer.capacity());
    return buffer.reserve(static_cast<int>(std::max(needed, doubled)));
}

}  // namespace

bool sXPPipe::hasPending(sXPByteBuffer& buffer)
{
    buffer.clampMarks();
    return !buffer.isEmpty() && buffer.endMark() > buffer.startMark();
}

ereturnvalue sXPPipe::create()
{
    // Closing first lets one object be created again without keeping the old ends open.
    close();
    if (!pipe_.create(bufferSize))
        return rvOSError;
    created_ = true;
    atEnd_ = false;
    readerGone_ = false;
    return rvOK;
}

ereturnvalue sXPPipe::close()
{
    if (created_) {
        pipe_.close();
        created_ = false;
    }
    return rvOK;
}

ereturnvalue sXPPipe::drain(sXPByteBuffer& buffer)
{
    if (!created_ || !pipe_.readOpen())
        return rvClosed;
    char chunk[kChunk];
    for (;;) {
        std::size_t count = 0;
        switch (pipe_.readSome(chunk, sizeof chunk, count)) {
        case sOSPipe::eIo::done:
            break;
        case sOSPipe::eIo::endOfData:
            atEnd_ = true;
            return rvOK;
        // Empty for now but not ended: atEnd_ stays false, so the caller keeps watching this pipe.
        case sOSPipe::eIo::wouldBlock:
            return rvOK;
        default:
            return rvOSError;
        }
        if (makeRoom(buffer, count) != rvOK)
            return rvMemAlloc;
        try {
            buffer.append(chunk, static_cast<int>(count));
        } catch (ereturnvalue) {
            return rvMemAlloc;
        }
    }
}

ereturnvalue sXPPipe::feed(sXPByteBuffer& buffer)
{
    if (!created_ || !pipe_.writeOpen())
        return rvClosed;
    if (!hasPending(buffer))
        return rvOK;
    const int start = buffer.startMark();
    const int end = buffer.endMark();

    std::size_t written = 0;
    const sOSPipe::eIo io = pipe_.writeSome(buffer.startPtr(), static_cast<std::size_t>(end - start), written);
    if (io == sOSPipe::eIo::peerGone)
        readerGone_ = true;
    if (io == sOSPipe::eIo::peerGone || io == sOSPipe::eIo::failed)
        return rvOSError;
    if (written > 0) {
        const int count = static_cast<int>(written);
        // Marks the written part, cuts it out and marks the rest: with marks 0 and 10 and 4 bytes
        // written, 0 to 6 stays pending.
        buffer.setMarks(start, start + count);
        buffer.compact();
        if (!buffer.isEmpty())
            buffer.setMarks(start, end - count);
    }
    if (closeAfterWrite && !hasPending(buffer))
        pipe_.closeWrite();
    return rvOK;
}
