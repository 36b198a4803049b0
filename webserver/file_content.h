#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "foundation/result_codes.h"
#include "platform/os_memory_file.h"

// The bytes of a file that the cache holds. A large one lives in memory-file
// pages, which a socket is handed without a copy; a small one in a plain
// buffer, where whole pages of its own would waste memory.
class sHTTPFileContent {
public:
    // From this size on the bytes go into pages.
    static constexpr std::size_t pagesFrom = 16 * 1024;

    // Room for size bytes (at least 1): 1, or 3 when none is to be had.
    ereturnvalue allocate(std::size_t size);
    char* data() { return const_cast<char*>(bytes()); }
    std::string_view view() const { return {bytes(), size_}; }
    std::size_t size() const { return size_; }
    // The descriptor the pages are sent from; -1 for a plain buffer.
    int pagesHandle() const { return pages_.handle(); }

private:
    const char* bytes() const { return pages_.isOpen() ? pages_.data() : buffer_.get(); }

    std::unique_ptr<char[]> buffer_;
    sOSMemoryFile pages_;
    std::size_t size_ = 0;
};
