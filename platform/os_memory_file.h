#pragma once

#include <cstddef>

// Bytes held in memory pages that also have a descriptor: a socket can be
// handed them by sendfile, without a copy through user space, while they are
// read and written through the mapping like any buffer.
class sOSMemoryFile {
public:
    sOSMemoryFile() = default;
    ~sOSMemoryFile();
    sOSMemoryFile(const sOSMemoryFile&) = delete;
    sOSMemoryFile& operator=(const sOSMemoryFile&) = delete;

    // Each holds a descriptor: the process holds at most this many at once,
    // so that they never take the descriptors its sockets need.
    static constexpr int maxOpen = 256;

    // size bytes, zero-filled; false (and nothing held) when the system
    // refuses them or maxOpen are held. Drops what was held before.
    bool create(std::size_t size);
    void release();

    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};
