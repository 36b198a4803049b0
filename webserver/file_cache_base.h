#pragma once

#include <cstdint>

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "foundation/file_path.h"
#include "foundation/file_time.h"
#include "foundation/result_codes.h"
#include "webserver/file_body.h"

// What the web sites, the settings and the server module know of the file
// cache; sHTTPFileCache is its one implementation.
class sHTTPFileCacheBase {
public:
    virtual ~sHTTPFileCacheBase() = default;

    virtual ereturnvalue setMaxTotalBytes(int bytes) = 0;
    virtual ereturnvalue setMaxFileBytes(int bytes) = 0;
    virtual ereturnvalue setCheckDelay(int seconds) = 0;
    virtual ereturnvalue flushAll() = 0;
    virtual ereturnvalue maintain(const sXPFileTime& now) = 0;
    virtual epathkind fileKind(const sXPFilePath& path, const sXPFileTime& now) = 0;
    // The size clamped at 2^31 - 1.
    virtual ereturnvalue fileInfo(const sXPFilePath& path, int& size, sXPDateTime& modified) = 0;
    virtual ereturnvalue read(const sXPFilePath& path, sXPByteBuffer& out, int& first, int& last) = 0;
    // Bytes held, entries, hits, memory hits, peak bytes held, unloads; each clamped at 2^31 - 1.
    virtual ereturnvalue counters(int& bytesHeld, int& entries, int& hits, int& memoryHits, int& peakBytes,
                                  int& unloads) = 0;

    // The whole 64-bit size.
    virtual ereturnvalue fileInfo(const sXPFilePath& path, std::uint64_t& size, sXPDateTime& modified) = 0;
    // As read, but hands out the range without copying it: the shared content
    // for a file held in memory, the open file for one too large to hold.
    virtual ereturnvalue fetch(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                               sHTTPFileBody& body) = 0;
};
