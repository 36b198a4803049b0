#pragma once

#include <cstddef>
#include <cstdint>

// An anonymous pipe. Both ends are close-on-exec: a child gets an end only as
// one of its standard streams (see sOSChildProcess). The end this process reads
// or writes is switched to non-blocking on first use, so neither call ever
// waits; the child's end stays blocking.
class sOSPipe {
public:
    enum class eIo { done, wouldBlock, endOfData, peerGone, failed };

    sOSPipe() = default;
    ~sOSPipe();
    sOSPipe(const sOSPipe&) = delete;
    sOSPipe& operator=(const sOSPipe&) = delete;

    // bufferSize 0 keeps the system's default size.
    bool create(std::uint32_t bufferSize);
    void closeRead();
    void closeWrite();
    void close();

    bool readOpen() const { return read_ >= 0; }
    bool writeOpen() const { return write_ >= 0; }
    int readHandle() const { return read_; }
    int writeHandle() const { return write_; }

    // Bytes waiting to be read, or -1 when the pipe cannot be asked.
    long long waiting() const;
    // Reads up to size bytes of what is waiting: done (count > 0), wouldBlock,
    // endOfData (every writer has gone) or failed.
    eIo readSome(char* data, std::size_t size, std::size_t& count);
    // Writes what the pipe takes now: done (count may be less than size),
    // wouldBlock (full), peerGone (no reader left) or failed. Never raises SIGPIPE.
    eIo writeSome(const char* data, std::size_t size, std::size_t& count);

private:
    int read_ = -1;
    int write_ = -1;
    bool readNonBlocking_ = false;
    bool writeNonBlocking_ = false;
};
