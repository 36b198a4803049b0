#pragma once

#include <cstddef>
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/time_span.h"
#include "webserver/file_cache_base.h"
#include "webserver/file_cache_entry.h"

// How many paths the index keeps before the least recently used leave.
constexpr std::size_t fileCacheMaxEntries = 100000;

// The process-wide cache of file facts and contents. Paths are keys byte by
// byte, as the file system names them. The lock guards the index only: checks
// on the disk and loads run outside it, and contents are handed out shared,
// so a hit costs one lookup under the lock and no system call. Hits that
// change nothing (a held content, facts within the check delay, a path that
// is already the most recent) share the lock; everything else takes it alone.
//
// Files larger than the per-file maximum are never held: read copies their
// range from disk and fetch hands out the open file. Bytes held stay within
// the total maximum after every load; maintenance also purges entries that
// have not been checked for a day.
class sHTTPFileCache : public sHTTPFileCacheBase {
public:
    explicit sHTTPFileCache(std::size_t maxEntries = fileCacheMaxEntries);
    ~sHTTPFileCache() override;
    sHTTPFileCache(const sHTTPFileCache&) = delete;
    sHTTPFileCache& operator=(const sHTTPFileCache&) = delete;

    static sHTTPFileCache* instance();
    static void destroyInstance();

    ereturnvalue setMaxTotalBytes(int bytes) override;
    ereturnvalue setMaxFileBytes(int bytes) override;
    ereturnvalue setCheckDelay(int seconds) override;
    ereturnvalue flushAll() override;
    ereturnvalue maintain(const sXPFileTime& now) override;
    epathkind fileKind(const sXPFilePath& path, const sXPFileTime& now) override;
    ereturnvalue fileInfo(const sXPFilePath& path, int& size, sXPDateTime& modified) override;
    ereturnvalue read(const sXPFilePath& path, sXPByteBuffer& out, int& first, int& last) override;
    ereturnvalue counters(int& bytesHeld, int& entries, int& hits, int& memoryHits, int& peakBytes,
                          int& unloads) override;
    ereturnvalue fileInfo(const sXPFilePath& path, std::uint64_t& size, sXPDateTime& modified) override;
    ereturnvalue fetch(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                       sHTTPFileBody& body) override;

private:
    using EntryList = std::list<sHTTPFileCacheEntry>;
    using EntryPlace = EntryList::iterator;

    // All of these run under the lock.
    bool maintenanceDue(const sXPFileTime& now) const;
    EntryPlace findOrCreate(const sXPFilePath& path);
    void touch(EntryPlace place);
    bool checkDue(const sHTTPFileCacheEntry& entry, const sXPFileTime& now) const;
    bool isMostRecent(EntryPlace place) const;
    void applyCheck(sHTTPFileCacheEntry& entry, const sHTTPFileFacts& found, const sXPFileTime& checkedAt);
    void holdContent(sHTTPFileCacheEntry& entry, std::shared_ptr<const sHTTPFileContent> loaded,
                     const sHTTPFileFacts& loadedFacts);
    void dropContent(sHTTPFileCacheEntry& entry);
    void remove(EntryPlace place);
    void makeRoomInIndex();
    void unloadUntilWithin();
    void raisePeak();
    ereturnvalue serveContent(std::shared_ptr<const sHTTPFileContent> content, const sHTTPFileFacts& facts,
                              std::int64_t& first, std::int64_t& last, sHTTPFileBody& body, bool fromMemory);
    void countHit(bool fromMemory);

    // The facts of a path, checked on the disk (outside the lock) when it is
    // new or, given a time, when its check delay has passed.
    sHTTPFileFacts currentFacts(const sXPFilePath& path, const sXPFileTime* now, bool touchIt);
    ereturnvalue loadAndServe(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                              sHTTPFileBody& body);
    ereturnvalue streamFromDisk(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                                sHTTPFileBody& body);

    sXPFileTime lastMaintenance_;
    std::int64_t maxTotalBytes_ = 5242880;
    std::int64_t maxFileBytes_ = 204800;
    sXPTimeSpanSeconds checkDelay_{3};
    std::int64_t bytesHeld_ = 0;
    std::int64_t entries_ = 0;
    // Hits are raised under the shared lock, each thread in a slot of its own
    // so that readers of one hot file do not fight over one counter.
    struct alignas(64) HitSlot {
        std::atomic<std::int64_t> hits{0};
        std::atomic<std::int64_t> memoryHits{0};
    };
    static constexpr std::size_t hitSlotCount = 16;
    std::array<HitSlot, hitSlotCount> hitSlots_;
    std::int64_t peakBytes_ = 0;
    std::int64_t unloads_ = 0;

    // Recency order, least recently used first; the index points into it, and
    // the loaded list holds the entries with content in the order they were
    // loaded or used, for unloading without walking the rest.
    EntryList recency_;
    std::unordered_map<std::string_view, EntryPlace> index_;
    std::list<sHTTPFileCacheEntry*> loaded_;
    std::size_t maxEntries_;
    mutable std::shared_mutex lock_;
    sXPTimeSpanMinutes purgeAge_{1440};
    sXPTimeSpanMinutes maintenanceInterval_{5};
};
