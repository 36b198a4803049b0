#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "platform/os_file.h"
#include "webserver/file_content.h"

// The bytes of one file that a response sends: [offset, offset + length) of
// either the content the file cache holds in memory (shared, so no copy is
// made and the cache may drop its own reference meanwhile) or the file open on
// disk, read in pieces by the sender.
class sHTTPFileBody {
public:
    std::shared_ptr<const sHTTPFileContent> content;  // set when served from memory
    sOSFile file;                                  // open when streamed from disk
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t fileSize = 0;  // the whole file, as the Content-Range total
    sXPDateTime modified;        // the file's last write time (GMT)

    bool inMemory() const { return content != nullptr; }
    // The range itself when it is held in memory, else empty.
    std::string_view bytes() const;
    // Copies the next piece of the range (at most count bytes) from memory or
    // disk. Returns the bytes copied, 0 once the range is done, -1 on a read
    // error; a file that shrank under the sender ends early with 0.
    long long readPiece(void* data, std::size_t count);
    void clear();

private:
    std::uint64_t delivered_ = 0;
};
