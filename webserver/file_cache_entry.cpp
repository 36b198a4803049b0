/*
 * Turns a path into facts, facts into an entry's state, and file bytes into shared content or a
 * copied range. openFile is the one way to a descriptor here: gather uses it to sharpen a plain
 * stat, and load reads through it, so facts and bytes come from the same open file. refresh, hold
 * and unload keep an entry's state and content in step. resolveRange is arithmetic on a size
 * alone, and copyRange works on a body whose length is already set.
 */
#include "webserver/file_cache_entry.h"

#include <limits>
#include <utility>

namespace {

constexpr std::uint64_t maxBufferBytes = std::numeric_limits<std::int32_t>::max();

}  // namespace

void sHTTPFileFacts::gather(const sXPFilePath& path)
{
    *this = sHTTPFileFacts();
    kind = path.stat(size, modified);
    // Anything but a file ends here with nanoseconds, inode and device at zero, so two checks of
    // an unchanged directory still compare equal.
    if (kind != pathFile)
        return;
    // The plain stat has neither nanoseconds nor identity: the open file gives them.
    sOSFile file;
    sHTTPFileFacts opened;
    // A path that vanished between the stat and the open loses the stat's size and time as well,
    // so no stale facts go with the kind missing.
    if (sHTTPFileCacheEntry::openFile(path, file, opened) == rvOK) {
        *this = opened;
    } else if (opened.kind == pathMissing) {
        *this = sHTTPFileFacts();
        kind = pathMissing;
    }
}

void sHTTPFileFacts::takeFrom(const sOSFileInfo& info)
{
    kind = info.regular ? pathFile : (info.directory ? pathDirectory : pathMissing);
    size = info.size;
    modified.setTime(info.modifiedSeconds);
    modifiedNanoseconds = info.modifiedNanoseconds;
    inode = info.inode;
    device = info.device;
}

bool sHTTPFileFacts::sameAs(const sHTTPFileFacts& other) const
{
    return kind == other.kind && size == other.size && modified == other.modified
        && modifiedNanoseconds == other.modifiedNanoseconds && inode == other.inode && device == other.device;
}

bool sHTTPFileCacheEntry::refresh(const sHTTPFileFacts& found)
{
    // A new entry goes on even when the facts equal its defaults, so the first check always moves
    // it out of the new state.
    if (state != cacheEntryNew && facts.sameAs(found))
        return false;
    facts = found;
    // Drops this entry's share only; whoever else holds the pointer keeps the bytes alive.
    content.reset();
    state = (found.kind == pathFile || found.kind == pathDirectory) ? cacheEntryKnown : cacheEntryMissing;
    return true;
}

void sHTTPFileCacheEntry::unload()
{
    content.reset();
    if (state == cacheEntryLoaded)
        state = cacheEntryKnown;
}

void sHTTPFileCacheEntry::hold(std::shared_ptr<const sHTTPFileContent> loaded, const sHTTPFileFacts& loadedFacts)
{
    facts = loadedFacts;
    content = std::move(loaded);
    // Null content is what load gives for an empty file: such an entry stays known and never
    // counts as loaded.
    state = content ? cacheEntryLoaded : cacheEntryKnown;
}

ereturnvalue sHTTPFileCacheEntry::openFile(const sXPFilePath& path, sOSFile& file, sHTTPFileFacts& opened)
{
    opened = sHTTPFileFacts();
    // Opened as the stat saw it: a trailing separator does not count.
    sXPFilePath name(path);
    name.stripTrailingSeparator();
    switch (file.openRead(name.text())) {
    case eOSFileOpen::opened:
        break;
    case eOSFileOpen::missing:
        opened.kind = pathMissing;
        return rvFileError;
    // The kind stays empty here, which lets gather tell a file it may not open from one that is
    // gone.
    default:
        return rvFileError;
    }
    sOSFileInfo info;
    if (!file.info(info)) {
        file.close();
        return rvFileError;
    }
    opened.takeFrom(info);
    return rvOK;
}

ereturnvalue sHTTPFileCacheEntry::load(const sXPFilePath& path, sHTTPFileFacts& loadedFacts,
                                       std::shared_ptr<const sHTTPFileContent>& loaded)
{
    loaded.reset();
    sOSFile file;
    if (openFile(path, file, loadedFacts) != rvOK)
        return rvFileError;
    // Has to come before allocate, which refuses a size of zero.
    if (loadedFacts.size == 0)
        return rvOK;
    if (loadedFacts.size > maxBufferBytes)
        return rvMemAlloc;
    const auto n = static_cast<std::size_t>(loadedFacts.size);
    auto buffer = std::make_shared<sHTTPFileContent>();
    if (buffer->allocate(n) != rvOK)
        return rvMemAlloc;
    const long long got = file.read(buffer->data(), n);
    if (got < 0)
        return rvFileError;
    if (static_cast<std::uint64_t>(got) != n) {
        // Cut short while we read: report what the file is now.
        sOSFileInfo now;
        if (file.info(now))
            loadedFacts.takeFrom(now);
        return rvFileError;
    }
    loaded = std::move(buffer);
    return rvOK;
}

ereturnvalue sHTTPFileCacheEntry::resolveRange(std::uint64_t size, std::int64_t& first, std::int64_t& last,
                                               std::uint64_t& offset, std::uint64_t& length)
{
    offset = length = 0;
    if (first < 0 && last < 0) {
        length = size;
        return rvOK;
    }
    if (first < 0) {
        // With size 1000, first -1 and last 200 the offset is 800 and the length 200, and the
        // caller gets back 800 and 999.
        if (last <= 0 || static_cast<std::uint64_t>(last) > size)
            return rvInvalidInput;
        offset = size - static_cast<std::uint64_t>(last);
        length = static_cast<std::uint64_t>(last);
    } else if (last < 0) {
        if (static_cast<std::uint64_t>(first) >= size)
            return rvInvalidInput;
        offset = static_cast<std::uint64_t>(first);
        length = size - offset;
    } else {
        if (last < first || static_cast<std::uint64_t>(last) >= size)
            return rvInvalidInput;
        offset = static_cast<std::uint64_t>(first);
        // Both ends are inclusive: 0 to 499 is 500 bytes.
        length = static_cast<std::uint64_t>(last - first) + 1;
    }
    // Each branch above leaves a length of at least 1, so the subtraction cannot wrap below zero.
    first = static_cast<std::int64_t>(offset);
    last = static_cast<std::int64_t>(offset + length - 1);
    return rvIncomplete;
}

ereturnvalue sHTTPFileCacheEntry::copyRange(sHTTPFileBody& body, sXPByteBuffer& out)
{
    if (body.length == 0)
        return rvOK;
    // Compares with the room left rather than adding the two, so the sum cannot overflow and the
    // cast to int below keeps its value.
    if (body.length > maxBufferBytes - static_cast<std::uint64_t>(out.size()))
        return rvMemAlloc;
    const int n = static_cast<int>(body.length);
    if (body.inMemory()) {
        out.append(body.bytes().data(), n);
        return rvOK;
    }
    const int start = out.size();
    out.appendZeros(n);
    // Reads straight into the grown tail; a short read cuts the tail off again, so out keeps its
    // former length on failure.
    if (body.readPiece(out.data() + start, static_cast<std::size_t>(n)) != n) {
        out.truncate(start);
        return rvFileError;
    }
    out.setEndMark(out.size());
    return rvOK;
}
