#pragma once

#include "foundation/result_codes.h"

#include "platform/os_pipe.h"

#include <cstdint>

class sXPByteBuffer;

// An anonymous pipe for one standard stream of a child. Neither drain nor feed
// ever waits: drain takes what is waiting, feed writes what the pipe takes now
// and keeps the rest pending, so a child that reads slowly, or not at all,
// cannot stall the runner.
class sXPPipe {
public:
    sXPPipe() = default;
    ~sXPPipe() { close(); }
    sXPPipe(const sXPPipe&) = delete;
    sXPPipe& operator=(const sXPPipe&) = delete;

    // rvOK, or rvOSError when the system refuses.
    ereturnvalue create();
    ereturnvalue close();
    // Appends everything waiting in the pipe to buffer: rvOK, rvClosed when not
    // created or the read end is closed, rvMemAlloc when the buffer cannot grow, rvOSError when a read fails.
    ereturnvalue drain(sXPByteBuffer& buffer);
    // Writes the buffer's pending bytes [start mark, end mark) and removes what
    // was written: rvOK, rvClosed when not created or the write end is closed,
    // rvOSError when the write fails (also when the reader has gone).
    ereturnvalue feed(sXPByteBuffer& buffer);

    // True when buffer holds bytes still to be fed (its marks are clamped first).
    static bool hasPending(sXPByteBuffer& buffer);

    bool isCreated() const { return created_; }
    // Every writer has gone and everything was read.
    bool atEnd() const { return atEnd_; }
    // The reader has gone: nothing more can be fed.
    bool readerGone() const { return readerGone_; }
    sOSPipe& handles() { return pipe_; }

    // Kept for the record: here every end is close-on-exec, and a child gets an
    // end only as one of its standard streams.
    bool inheritable = true;
    std::uint32_t bufferSize = 0;  // 0: the system's default
    bool closeAfterWrite = false;

private:
    sOSPipe pipe_;
    bool created_ = false;
    bool atEnd_ = false;
    bool readerGone_ = false;
};
