#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "foundation/file_path.h"
#include "foundation/file_time.h"
#include "foundation/result_codes.h"
#include "platform/os_file.h"
#include "webserver/file_body.h"

enum efilecachestate {
    cacheEntryNew = 0,      // facts not yet read
    cacheEntryKnown = 1,    // a file or a directory; no content held
    cacheEntryMissing = 2,  // neither a file nor a directory
    cacheEntryLoaded = 4,   // content held
};

// What a check on the disk found at a path. Beside kind, size and time it
// keeps the nanoseconds and the file's identity, so that a file rewritten
// within one second with the same size is told apart.
struct sHTTPFileFacts {
    epathkind kind = pathEmpty;
    std::uint64_t size = 0;
    sXPDateTime modified;  // whole seconds, as Last-Modified carries them
    std::int32_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    // Asks the file system. A file is opened (never blocking) and checked with
    // fstat; one that cannot be opened keeps the facts of the plain stat.
    void gather(const sXPFilePath& path);
    // The facts of a regular file open on the descriptor that info came from.
    void takeFrom(const sOSFileInfo& info);
    bool sameAs(const sHTTPFileFacts& other) const;
};

// One path the cache knows. Its fields are the cache's and change only under
// the cache's lock; load and openFile touch no entry, so they run outside it.
class sHTTPFileCacheEntry {
public:
    explicit sHTTPFileCacheEntry(const sXPFilePath& path) : path(path) {}

    efilecachestate state = cacheEntryNew;
    sXPFilePath path;
    sHTTPFileFacts facts;
    sXPFileTime lastCheck;  // system time of the last check; zero until the first
    std::shared_ptr<const sHTTPFileContent> content;
    std::list<sHTTPFileCacheEntry*>::iterator loadedPlace;  // valid while loaded

    std::int64_t contentLength() const { return content ? content->size() : 0; }
    // Takes what a check found. False when the entry was not new and nothing
    // changed (a loaded content stays); else the state follows the kind and any
    // content is dropped: the caller first takes its length off the bytes held.
    bool refresh(const sHTTPFileFacts& found);
    void unload();
    // Holds content read from the file whose facts are given.
    void hold(std::shared_ptr<const sHTTPFileContent> loaded, const sHTTPFileFacts& loadedFacts);

    // Opens the file for reading and gives the facts of what was opened: 1, or
    // 5 with the kind missing when nothing readable is there (a FIFO or device
    // included, which is never opened for reading) and empty on other failures.
    static ereturnvalue openFile(const sXPFilePath& path, sOSFile& file, sHTTPFileFacts& opened);
    // Reads the file whole from one descriptor, so the content matches the
    // facts given out. 1 (content null for an empty file), 3 or 5; a file that
    // shrank while it was read gives 5 with its new facts.
    static ereturnvalue load(const sXPFilePath& path, sHTTPFileFacts& loadedFacts,
                             std::shared_ptr<const sHTTPFileContent>& loaded);
    // Resolves a byte range of a file of size bytes: both below 0 the whole
    // (1); first below 0 a suffix of last bytes; last below 0 from first to the
    // end; else first to last. 16 with first and last set to the bytes
    // delivered, or 26 when the range does not lie within the file.
    static ereturnvalue resolveRange(std::uint64_t size, std::int64_t& first, std::int64_t& last,
                                     std::uint64_t& offset, std::uint64_t& length);
    // Appends the body's range to out: 1, 3 when it cannot be held, 5 when the
    // file gives fewer bytes than the range.
    static ereturnvalue copyRange(sHTTPFileBody& body, sXPByteBuffer& out);
};
