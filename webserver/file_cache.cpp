/*
 * Serves files from memory or disk and keeps a bounded index of what is known about them. index_
 * finds an entry by path, recency_ orders the entries from least to most recently used, and
 * loaded_ lists those that hold content; bytesHeld_ and entries_ must follow each change, under
 * lock_. fetch tries held content first, then loads a file within the per-file maximum or streams
 * a larger one. Files are checked and read without the lock, so results go back through
 * findOrCreate, as the entry may have gone meanwhile.
 */
#include "webserver/file_cache.h"

#include "foundation/process_instance.h"
#include <algorithm>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "foundation/tick_arithmetic.h"
#include "webserver/counter_clamp.h"

namespace {

sXPProcessInstance<sHTTPFileCache> theCache;

// How far from the least recently used end the index looks for an entry
// without content to make room; past that the oldest entry goes, content and all.
constexpr int evictionScan = 64;

}  // namespace

// At least one entry, because with a maximum of 0 makeRoomInIndex would try to remove from an
// empty list.
sHTTPFileCache::sHTTPFileCache(std::size_t maxEntries) : maxEntries_(std::max<std::size_t>(maxEntries, 1)) {}

sHTTPFileCache::~sHTTPFileCache() { flushAll(); }

sHTTPFileCache* sHTTPFileCache::instance()
{
    return theCache.get();
}

void sHTTPFileCache::destroyInstance()
{
    theCache.destroy();
}

ereturnvalue sHTTPFileCache::setMaxTotalBytes(int bytes)
{
    std::lock_guard guard(lock_);
    // A lower limit drops nothing here. Being over it makes maintenance due at once, and the next
    // content held also unloads down to it.
    maxTotalBytes_ = bytes;
    return rvOK;
}

ereturnvalue sHTTPFileCache::setMaxFileBytes(int bytes)
{
    std::lock_guard guard(lock_);
    // Content already held stays and is still served from memory, even when it is larger than the
    // new maximum.
    maxFileBytes_ = bytes;
    return rvOK;
}

ereturnvalue sHTTPFileCache::setCheckDelay(int seconds)
{
    std::lock_guard guard(lock_);
    checkDelay_ = sXPTimeSpanSeconds(seconds);
    return rvOK;
}

ereturnvalue sHTTPFileCache::flushAll()
{
    std::lock_guard guard(lock_);
    // The keys view paths owned by the entries in recency_, so the index is emptied first. Bodies
    // already handed out keep their content through their own shared pointer. Hits, peak and
    // unloads are not reset.
    index_.clear();
    loaded_.clear();
    recency_.clear();
    bytesHeld_ = 0;
    entries_ = 0;
    return rvOK;
}

bool sHTTPFileCache::maintenanceDue(const sXPFileTime& now) const
{
    // Too many bytes make the work due without waiting for the interval, and so does a time that
    // was never set. The caller holds lock_, shared or exclusive.
    return bytesHeld_ > maxTotalBytes_ || lastMaintenance_.isZero()
        || tickDifference(now.ticks, lastMaintenance_.ticks) > maintenanceInterval_.getTicks();
}

ereturnvalue sHTTPFileCache::maintain(const sXPFileTime& now)
{
    try {
        // The server's loop asks often (at every thread's end); looking costs
        // the readers nothing, while taking the lock alone would stop them all.
        {
            std::shared_lock reading(lock_);
            if (!maintenanceDue(now))
                return rvOK;
        }
        std::lock_guard guard(lock_);
        // Asked again because another thread may have done the work between the two locks.
        if (!maintenanceDue(now))
            return rvOK;
        lastMaintenance_ = now;
        sXPFileTime cutOff = now;
        cutOff.subtractMinutes(purgeAge_);
        // Runs from the least recently used end. An entry whose last check is too old goes
        // entirely; a newer one only loses its content, and only while too many bytes are held.
        // The walk ends at the first newer entry once the bytes fit, so old checks further on wait
        // for a later run.
        for (auto place = recency_.begin(); place != recency_.end();) {
            if (place->lastCheck < cutOff) {
                // The iterator moves on before remove erases the node it pointed to.
                remove(place++);
                continue;
            }
            if (bytesHeld_ <= maxTotalBytes_)
                break;
            if (place->state == cacheEntryLoaded) {
                dropContent(*place);
                ++unloads_;
            }
            ++place;
        }
        return rvOK;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

epathkind sHTTPFileCache::fileKind(const sXPFilePath& path, const sXPFileTime& now)
{
    try {
        // Passing the time lets old facts be checked again, and the last argument marks the entry
        // as used. This is the only call that does so: fetch and fileInfo leave the order as it
        // is.
        return currentFacts(path, &now, true).kind;
    } catch (...) {
        return pathEmpty;
    }
}

ereturnvalue sHTTPFileCache::fileInfo(const sXPFilePath& path, std::uint64_t& size, sXPDateTime& modified)
{
    try {
        // Without a time, known facts are taken however old they are; only an entry not yet
        // checked goes to the disk.
        const sHTTPFileFacts facts = currentFacts(path, nullptr, false);
        size = facts.size;
        modified = facts.modified;
        return facts.kind == pathFile ? rvOK : rvNotFound;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPFileCache::fileInfo(const sXPFilePath& path, int& size, sXPDateTime& modified)
{
    std::uint64_t fullSize = 0;
    const ereturnvalue result = fileInfo(path, fullSize, modified);
    // A file of 3,000,000,000 bytes is reported as 2,147,483,647.
    size = clampCounter(fullSize);
    return result;
}

ereturnvalue sHTTPFileCache::read(const sXPFilePath& path, sXPByteBuffer& out, int& first, int& last)
{
    try {
        out.clear();
        // Copies, so that the caller's range changes only when a partial answer is given, and not
        // on an error.
        std::int64_t from = first;
        std::int64_t to = last;
        sHTTPFileBody body;
        const ereturnvalue result = fetch(path, from, to, body);
        if (result != rvOK && result != rvIncomplete)
            return result;
        // fetch has released the lock by now, so a slow copy from disk holds up no other thread.
        const ereturnvalue copied = sHTTPFileCacheEntry::copyRange(body, out);
        if (copied != rvOK) {
            out.clear();
            return copied;
        }
        if (result == rvIncomplete) {
            first = clampCounter(from);
            last = clampCounter(to);
        }
        return result;
    } catch (ereturnvalue code) {
        out.clear();
        return code;
    } catch (...) {
        out.clear();
        return rvOSException;
    }
}

ereturnvalue sHTTPFileCache::fetch(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                                   sHTTPFileBody& body)
{
    try {
        body.clear();
        sHTTPFileFacts facts;
        bool isNew = true;
        std::int64_t maxFileBytes = 0;
        {
            // Shared, so that hits on held content run side by side. The body takes its own
            // reference under this lock, and a later unload cannot take the bytes away.
            std::shared_lock reading(lock_);
            const auto found = index_.find(std::string_view(path.text()));
            if (found != index_.end()) {
                const sHTTPFileCacheEntry& entry = *found->second;
                if (entry.state == cacheEntryLoaded)
                    return serveContent(entry.content, entry.facts, first, last, body, true);
                isNew = entry.state == cacheEntryNew;
                facts = entry.facts;
            }
            maxFileBytes = maxFileBytes_;
        }
        // Called after the shared lock has ended, since currentFacts takes lock_ itself and the
        // lock is not recursive.
        if (isNew)
            facts = currentFacts(path, nullptr, false);
        // An empty file is answered like a missing one.
        if (facts.kind != pathFile || facts.size == 0)
            return rvNotFound;
        // The lower bound of 0 matters: a maximum of -1 cast to unsigned would be the largest
        // number there is, and each file would be loaded. With 0, each file is streamed.
        if (facts.size <= static_cast<std::uint64_t>(std::max<std::int64_t>(maxFileBytes, 0)))
            return loadAndServe(path, first, last, body);
        return streamFromDisk(path, first, last, body);
    } catch (ereturnvalue code) {
        body.clear();
        return code;
    } catch (...) {
        body.clear();
        return rvOSException;
    }
}

ereturnvalue sHTTPFileCache::counters(int& bytesHeld, int& entries, int& hits, int& memoryHits, int& peakBytes,
                                      int& unloads)
{
    std::shared_lock reading(lock_);
    bytesHeld = clampCounter(bytesHeld_);
    entries = clampCounter(entries_);
    std::int64_t allHits = 0;
    std::int64_t allMemoryHits = 0;
    // Hits are counted without lock_, so the sums may miss some that are being added right now.
    for (const HitSlot& slot : hitSlots_) {
        allHits += slot.hits.load(std::memory_order_relaxed);
        allMemoryHits += slot.memoryHits.load(std::memory_order_relaxed);
    }
    hits = clampCounter(allHits);
    memoryHits = clampCounter(allMemoryHits);
    peakBytes = clampCounter(peakBytes_);
    unloads = clampCounter(unloads_);
    return rvOK;
}

sHTTPFileFacts sHTTPFileCache::currentFacts(const sXPFilePath& path, const sXPFileTime* now, bool touchIt)
{
    {
        std::shared_lock reading(lock_);
        const auto found = index_.find(std::string_view(path.text()));
        if (found != index_.end()) {
            const sHTTPFileCacheEntry& entry = *found->second;
            // The quick way out under the shared lock: the facts are known, no check is due and
            // the entry need not move in the lists. Anything else changes state and needs the
            // exclusive lock below.
            if (entry.state != cacheEntryNew && !(now != nullptr && checkDue(entry, *now))
                && (!touchIt || isMostRecent(found->second)))
                return entry.facts;
        }
    }
    sXPFileTime checkedAt;
    {
        std::lock_guard guard(lock_);
        const EntryPlace place = findOrCreate(path);
        // Another thread may have checked the file between the two locks, so the question is put
        // again.
        const bool due = place->state == cacheEntryNew || (now != nullptr && checkDue(*place, *now));
        if (!due) {
            if (touchIt)
                touch(place);
            return place->facts;
        }
        // Claim the check: until it is done, others within the delay use the facts held.
        checkedAt.setNow();
        place->lastCheck = checkedAt;
    }
    sHTTPFileFacts found;
    // The disk is asked without the lock, so a slow drive does not stop the other readers.
    found.gather(path);
    std::lock_guard guard(lock_);
    // Looked up again because the entry may have been removed while the lock was free, which would
    // leave the earlier iterator dangling.
    const EntryPlace place = findOrCreate(path);
    applyCheck(*place, found, checkedAt);
    if (touchIt)
        touch(place);
    return place->facts;
}

ereturnvalue sHTTPFileCache::loadAndServe(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                                          sHTTPFileBody& body)
{
    sHTTPFileFacts loadedFacts;
    std::shared_ptr<const sHTTPFileContent> loaded;
    const ereturnvalue result = sHTTPFileCacheEntry::load(path, loadedFacts, loaded);
    std::lock_guard guard(lock_);
    const EntryPlace place = findOrCreate(path);
    if (result != rvOK) {
        // A file cut short while read has told us its new facts.
        if (loadedFacts.kind == pathFile)
            applyCheck(*place, loadedFacts, sXPFileTime());
        return result;
    }
    if (!loaded) {
        applyCheck(*place, loadedFacts, sXPFileTime());
        return rvNotFound;
    }
    holdContent(*place, loaded, loadedFacts);
    // Serves the local pointer and not the entry's, because holdContent may have refused the
    // content or unloaded it again at once. It counts as a hit, but not as a memory hit.
    return serveContent(loaded, loadedFacts, first, last, body, false);
}

ereturnvalue sHTTPFileCache::streamFromDisk(const sXPFilePath& path, std::int64_t& first, std::int64_t& last,
                                            sHTTPFileBody& body)
{
    sHTTPFileFacts opened;
    if (sHTTPFileCacheEntry::openFile(path, body.file, opened) != rvOK)
        return rvFileError;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // The range is worked out from the size of the file just opened, not from facts held earlier,
    // which may be out of date.
    const ereturnvalue result = opened.size == 0
        ? rvNotFound
        : sHTTPFileCacheEntry::resolveRange(opened.size, first, last, offset, length);
    std::lock_guard guard(lock_);
    // The open file's facts are the newest there are.
    applyCheck(*findOrCreate(path), opened, sXPFileTime());
    if (result != rvOK && result != rvIncomplete) {
        // Closes the file, so a failed range hands the caller no open file.
        body.clear();
        return result;
    }
    body.offset = offset;
    body.length = length;
    body.fileSize = opened.size;
    body.modified = opened.modified;
    countHit(false);
    return result;
}

ereturnvalue sHTTPFileCache::serveContent(std::shared_ptr<const sHTTPFileContent> content,
                                          const sHTTPFileFacts& facts, std::int64_t& first, std::int64_t& last,
                                          sHTTPFileBody& body, bool fromMemory)
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // fetch calls this under the shared lock, so nothing here may change an entry or a list;
    // countHit uses atomics for that reason.
    const ereturnvalue result = sHTTPFileCacheEntry::resolveRange(facts.size, first, last, offset, length);
    if (result != rvOK && result != rvIncomplete)
        return result;
    body.content = std::move(content);
    body.offset = offset;
    body.length = length;
    body.fileSize = facts.size;
    body.modified = facts.modified;
    countHit(fromMemory);
    return result;
}

sHTTPFileCache::EntryPlace sHTTPFileCache::findOrCreate(const sXPFilePath& path)
{
    const auto found = index_.find(std::string_view(path.text()));
    if (found != index_.end())
        return found->second;
    // Room is made before the new entry goes in, so it cannot become the victim itself. The caller
    // must hold lock_ exclusively.
    makeRoomInIndex();
    recency_.emplace_back(path);
    const EntryPlace place = std::prev(recency_.end());
    // The key views the entry's own path, which lives as long as the entry.
    index_.emplace(std::string_view(place->path.text()), place);
    ++entries_;
    return place;
}

void sHTTPFileCache::touch(EntryPlace place)
{
    // Splicing relinks the node without copying it, so the iterators kept in index_ and
    // loadedPlace stay valid.
    if (std::next(place) != recency_.end())
        recency_.splice(recency_.end(), recency_, place);
    if (place->state == cacheEntryLoaded)
        loaded_.splice(loaded_.end(), loaded_, place->loadedPlace);
}

bool sHTTPFileCache::checkDue(const sHTTPFileCacheEntry& entry, const sXPFileTime& now) const
{
    // Without a delay, or when either time is missing, the facts count as out of date. With a
    // delay of 5 seconds, a check is due from exactly 5 seconds after the last.
    if (checkDelay_.count <= 0 || now.isZero() || entry.lastCheck.isZero())
        return true;
    return tickDifference(now.ticks, entry.lastCheck.ticks) >= checkDelay_.getTicks();
}

bool sHTTPFileCache::isMostRecent(EntryPlace place) const
{
    // True when touch would change nothing, so a reader can skip the exclusive lock.
    return std::next(place) == recency_.end()
        && (place->state != cacheEntryLoaded || std::next(place->loadedPlace) == loaded_.end());
}

void sHTTPFileCache::applyCheck(sHTTPFileCacheEntry& entry, const sHTTPFileFacts& found,
                                const sXPFileTime& checkedAt)
{
    // The time only moves forward, so a slow check that ends late cannot turn back a newer one.
    if (entry.lastCheck < checkedAt)
        entry.lastCheck = checkedAt;
    const bool wasLoaded = entry.state == cacheEntryLoaded;
    // Read before refresh, which may let the content go; afterwards its length could no longer be
    // taken off bytesHeld_.
    const std::int64_t held = entry.contentLength();
    if (entry.refresh(found) && wasLoaded) {
        bytesHeld_ -= held;
        loaded_.erase(entry.loadedPlace);
    }
}

void sHTTPFileCache::holdContent(sHTTPFileCacheEntry& entry, std::shared_ptr<const sHTTPFileContent> loaded,
                                 const sHTTPFileFacts& loadedFacts)
{
    // Another reader may have stored it first; a file that grew past the
    // per-file maximum since its check is served this once but not held.
    if (entry.state == cacheEntryLoaded)
        return;
    if (loadedFacts.size > static_cast<std::uint64_t>(std::max<std::int64_t>(maxFileBytes_, 0))) {
        applyCheck(entry, loadedFacts, sXPFileTime());
        return;
    }
    entry.hold(std::move(loaded), loadedFacts);
    bytesHeld_ += entry.contentLength();
    // Goes in at the newest end, so older content is unloaded first. With a limit of 100, 80 held
    // and 50 added, the total is 130; dropping a front item of 40 leaves 90. Content larger than
    // the whole limit is itself dropped again.
    entry.loadedPlace = loaded_.insert(loaded_.end(), &entry);
    unloadUntilWithin();
    // Taken after unloading, so the peak in that example is 90 and not the passing 130.
    raisePeak();
}

void sHTTPFileCache::dropContent(sHTTPFileCacheEntry& entry)
{
    if (entry.state != cacheEntryLoaded)
        return;
    // The length and the place in loaded_ are used before unload changes the entry, which itself
    // stays in the index.
    bytesHeld_ -= entry.contentLength();
    loaded_.erase(entry.loadedPlace);
    entry.unload();
}

void sHTTPFileCache::remove(EntryPlace place)
{
    // The order matters: loaded_ points to the entry and the index key views its path, so both
    // must be gone before recency_ destroys it.
    dropContent(*place);
    index_.erase(std::string_view(place->path.text()));
    recency_.erase(place);
    --entries_;
}

void sHTTPFileCache::makeRoomInIndex()
{
    if (recency_.size() < maxEntries_)
        return;
    // Stays the victim if each entry looked at holds content. If only the first three do, the
    // fourth goes instead and no content is lost.
    EntryPlace victim = recency_.begin();
    int scanned = 0;
    for (EntryPlace place = recency_.begin(); place != recency_.end() && scanned < evictionScan; ++place, ++scanned) {
        if (place->state != cacheEntryLoaded) {
            victim = place;
            break;
        }
    }
    remove(victim);
}

void sHTTPFileCache::unloadUntilWithin()
{
    // The test for an empty list ends the loop even if the limit is negative.
    while (bytesHeld_ > maxTotalBytes_ && !loaded_.empty()) {
        dropContent(*loaded_.front());
        ++unloads_;
    }
}

void sHTTPFileCache::raisePeak()
{
    if (bytesHeld_ > peakBytes_)
        peakBytes_ = bytesHeld_;
}

void sHTTPFileCache::countHit(bool fromMemory)
{
    static std::atomic<std::size_t> nextSlot{0};
    // A thread gets its slot at its first hit, in turn, and keeps it. This spreads the writes of
    // busy threads; with more threads than slots some share one, so the counters must be atomic.
    // Relaxed order is enough, as only their sums are read.
    thread_local const std::size_t mine = nextSlot.fetch_add(1, std::memory_order_relaxed) % hitSlotCount;
    HitSlot& slot = hitSlots_[mine];
    slot.hits.fetch_add(1, std::memory_order_relaxed);
    if (fromMemory)
        slot.memoryHits.fetch_add(1, std::memory_order_relaxed);
}
