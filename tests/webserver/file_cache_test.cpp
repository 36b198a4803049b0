/*
 * Exercises the file cache against real files in a temporary folder: what it reports about a path,
 * how it delivers whole files and ranges, and when it loads, unloads and forgets content. Calls
 * that check a path or run maintenance are given the time by the caller, so the tests jump ahead
 * by seconds or days without sleeping. What happened inside is read from the cache's counters,
 * which tell a read served from memory from one that went to disk. The last test runs readers,
 * maintenance and flushes against each other.
 */
#include "webserver/file_cache.h"

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Serves as the pretended present for fileKind and maintain. It starts from the real clock, so
// limits are tested with a margin: 1 and 4 seconds around a delay of 3.
sXPFileTime nowPlusSeconds(std::int64_t seconds)
{
    sXPFileTime t;
    t.setNow();
    t.addSeconds(sXPTimeSpanSeconds(seconds));
    return t;
}

sXPFileTime nowPlusMinutes(std::int64_t minutes)
{
    sXPFileTime t;
    t.setNow();
    t.addMinutes(sXPTimeSpanMinutes(minutes));
    return t;
}

// The fields stand in the order in which counters() fills its arguments; all are int, so a swapped
// pair would compile unnoticed. hits counts successful deliveries, memoryHits those of them that
// needed no load.
struct Counters {
    int bytesHeld = 0, entries = 0, hits = 0, memoryHits = 0, peak = 0, unloads = 0;
};

Counters countersOf(sHTTPFileCache& cache)
{
    Counters c;
    EXPECT_EQ(cache.counters(c.bytesHeld, c.entries, c.hits, c.memoryHits, c.peak, c.unloads), rvOK);
    return c;
}

// The letters A to Z repeat, so byte 26 is 'A' again. A range cut at the wrong offset therefore
// shows in the text unless it is off by a multiple of 26.
std::string hundredBytes()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

class FileCacheTest : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& content) const
    {
        folder.writeFile(name, content);
        return folder / name;
    }

    // The whole content as read gives it, or the result code as text.
    std::string readAll(const std::string& path)
    {
        sXPByteBuffer out;
        // -1 for both ends asks for the whole file. The two are passed by reference and may come
        // back changed, so each call needs fresh ones.
        int first = -1, last = -1;
        const ereturnvalue result = cache.read(path, out, first, last);
        if (result == rvOK)
            return std::string(out.view());
        std::string code("code ");
        code.append(std::to_string(result));
        return code;
    }

    // Sets the last write time to exactly seconds + nanoseconds since 1970.
    static void setWriteTime(const std::string& path, std::int64_t seconds, std::int64_t nanoseconds)
    {
        // utimensat takes the access time first and the write time second; UTIME_OMIT leaves the
        // access time as it is.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // Members are destroyed in reverse order, so the cache goes before the folder its files lie
    // in. GoogleTest builds a new fixture for each test, which is why the counters start at zero.
    TempFolder folder;
    sHTTPFileCache cache;
};

TEST_F(FileCacheTest, KindIsAskedOfTheDiskOncePerCheckDelay)
{
    const std::string path = file("page.html", "hello");
    const sXPFileTime start = nowPlusSeconds(0);
    EXPECT_EQ(cache.fileKind(path, start), pathFile);
    fs::remove(path);
    // The file is already gone here, so pathFile can only come from the facts held.
    EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(1)), pathFile) << "within 3 s the facts held stand";
    EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(4)), pathMissing);

    cache.setCheckDelay(0);
    file("page.html", "hello");
    EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(0)), pathFile);
    fs::remove(path);
    EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(0)), pathMissing) << "a delay of 0 asks every time";
}

TEST_F(FileCacheTest, KindsOfPaths)
{
    fs::create_directory(folder / "dir");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    file("page.html", "x");
    struct Case {
        std::string path;
        epathkind kind;
    };
    // A trailing slash decides between the two missing kinds: "nothing" is pathMissing, "nothing/"
    // is pathMissingDirectory.
    const Case cases[] = {
        {"", pathEmpty},
        {folder / "page.html", pathFile},
        {folder / "dir", pathDirectory},
        {folder / "nothing", pathMissing},
        {folder / "nothing/", pathMissingDirectory},
        {folder / "fifo", pathMissing},  // never opened for reading, so it cannot block
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache.fileKind(c.path, nowPlusSeconds(0)), c.kind) << c.path;
    EXPECT_EQ(readAll(folder / "fifo"), "code 20");
    EXPECT_EQ(readAll(folder / "dir"), "code 20");
}

TEST_F(FileCacheTest, RewrittenFileIsNoticedAfterTheCheckDelay)
{
    // Same size and the same second: only the nanoseconds or the inode tell.
    struct Case {
        const char* name;
        bool replaceByRename;
    };
    const Case cases[] = {{"in place, new nanoseconds", false}, {"renamed over, new inode", true}};
    for (const auto& c : cases) {
        // Old and new content are both 11 bytes long, so the size can't give the change away.
        const std::string path = file("page.html", "old content");
        const std::int64_t second = 1700000000;
        setWriteTime(path, second, 0);
        ASSERT_EQ(cache.fileKind(path, nowPlusSeconds(0)), pathFile);
        ASSERT_EQ(readAll(path), "old content");

        if (c.replaceByRename) {
            const std::string fresh = file("fresh.tmp", "new content");
            // The replacement gets the very same write time, down to the nanosecond, which leaves
            // the inode as the only difference.
            setWriteTime(fresh, second, 0);
            fs::rename(fresh, path);
        } else {
            // Adding std::ios::in opens the file without truncating it, so the bytes are
            // overwritten in place and the inode stays.
            std::ofstream(path, std::ios::binary | std::ios::in) << "new content";
            setWriteTime(path, second, 500000000);
        }
        EXPECT_EQ(readAll(path), "old content") << c.name << ": not re-checked within the delay";
        // This later check is what makes the cache notice the change; the read above it, with no
        // check in between, still gave the old content.
        EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(4)), pathFile);
        EXPECT_EQ(readAll(path), "new content") << c.name;
        // Drops what is held, so the second case starts with a load from disk again.
        cache.flushAll();
    }
}

TEST_F(FileCacheTest, PathsDifferingInCaseAreTwoFiles)
{
    const std::string lower = file("a.html", "lower");
    const std::string upper = file("A.html", "UPPER");
    EXPECT_EQ(cache.fileKind(lower, nowPlusSeconds(0)), pathFile);
    EXPECT_EQ(cache.fileKind(upper, nowPlusSeconds(0)), pathFile);
    EXPECT_EQ(readAll(lower), "lower");
    EXPECT_EQ(readAll(upper), "UPPER");
    EXPECT_EQ(countersOf(cache).entries, 2);
    // "lower" and "UPPER" are 5 bytes each, and both are held.
    EXPECT_EQ(countersOf(cache).bytesHeld, 10);
}

TEST_F(FileCacheTest, RangesOfAHundredByteFile)
{
    const std::string content = hundredBytes();
    const std::string path = file("hundred.bin", content);
    struct Case {
        int first, last;
        ereturnvalue result;
        int firstOut, lastOut;  // the bytes delivered
    };
    // Both ends are inclusive. A last of -1 means up to the end, and a first of -1 turns last into
    // a count from the end: -1,30 gives 100 - 30 = 70 to 99. Nothing is clamped: a suffix of 200
    // or an end at 100 is refused, since the last byte is 99.
    const Case cases[] = {
        {10, 19, rvIncomplete, 10, 19},
        {-1, 30, rvIncomplete, 70, 99},     // the last 30 bytes
        {-1, 100, rvIncomplete, 0, 99},     // a suffix as long as the file
        {99, -1, rvIncomplete, 99, 99},     // from 99 to the end
        {0, 99, rvIncomplete, 0, 99},       // the whole file as a range is still a range
        {100, -1, rvInvalidInput, 100, -1},
        {5, 4, rvInvalidInput, 5, 4},
        {-1, 200, rvInvalidInput, -1, 200},
        {-1, 0, rvInvalidInput, -1, 0},
        {0, 100, rvInvalidInput, 0, 100},
        {-1, -1, rvOK, 0, 99},
    };
    for (const auto& c : cases) {
        sXPByteBuffer out;
        // Old bytes in the buffer show that read replaces its content, and empties it even when
        // the range is refused.
        out.appendString("left over");
        int first = c.first, last = c.last;
        EXPECT_EQ(cache.read(path, out, first, last), c.result) << c.first << "," << c.last;
        if (c.result == rvInvalidInput) {
            EXPECT_EQ(out.size(), 0) << c.first << "," << c.last;
            // A refused range comes back as it was passed in, while a delivered one is rewritten
            // to real positions.
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
            continue;
        }
        if (c.result == rvIncomplete) {
            EXPECT_EQ(first, c.firstOut);
            EXPECT_EQ(last, c.lastOut);
        }
        // The length is last - first + 1: 10 to 19 is substr(10, 10).
        EXPECT_EQ(out.view(), content.substr(c.firstOut, c.lastOut - c.firstOut + 1)) << c.first << "," << c.last;
    }
    const Counters after = countersOf(cache);
    // Five ranges and the whole file were delivered; the five refused ranges are not counted.
    EXPECT_EQ(after.hits, 6);
    EXPECT_EQ(after.memoryHits, 5) << "all but the read that loaded it";
}

TEST_F(FileCacheTest, EmptyFileIsAFileWithNothingToRead)
{
    const std::string path = file("empty.txt", "");
    EXPECT_EQ(cache.fileKind(path, nowPlusSeconds(0)), pathFile);
    // Starting at -1 proves that the 0 below was written by fileInfo.
    int size = -1;
    sXPDateTime modified;
    EXPECT_EQ(cache.fileInfo(path, size, modified), rvOK);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(modified.isBlank());
    EXPECT_EQ(readAll(path), "code 20");
    std::int64_t first = -1, last = -1;
    sHTTPFileBody body;
    // An empty file exists for fileKind and fileInfo, yet fetch has no bytes to hand out and
    // answers rvNotFound, without counting a hit.
    EXPECT_EQ(cache.fetch(path, first, last, body), rvNotFound);
    EXPECT_EQ(countersOf(cache).hits, 0);
}

TEST_F(FileCacheTest, FileInfoOfMissingPathIsNotFound)
{
    // The 7 must be overwritten: on failure the size is set to 0, not left alone.
    std::uint64_t size = 7;
    sXPDateTime modified;
    EXPECT_EQ(cache.fileInfo(folder / "absent.html", size, modified), rvNotFound);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(modified.isBlank());
}

TEST_F(FileCacheTest, HitHandsOutSharedContentWithoutCopy)
{
    const std::string path = file("page.html", hundredBytes());
    std::int64_t first = -1, last = -1;
    sHTTPFileBody one, two;
    ASSERT_EQ(cache.fetch(path, first, last, one), rvOK);
    ASSERT_EQ(cache.fetch(path, first, last, two), rvOK);
    ASSERT_TRUE(one.inMemory());
    // Equal pointers show that both bodies refer to one block of memory.
    EXPECT_EQ(one.content.get(), two.content.get());
    EXPECT_EQ(two.bytes(), hundredBytes());
    EXPECT_EQ(two.fileSize, 100u);

    // The sender keeps its content even when the cache lets go of it.
    cache.flushAll();
    // The body shares ownership of the content, so the flush only drops the cache's own reference.
    EXPECT_EQ(one.bytes(), hundredBytes());
    char piece[60];
    // bytes() above did not move the reading position, so the pieces start at byte 0: 60 bytes,
    // then the remaining 40, then 0 for the end.
    EXPECT_EQ(one.readPiece(piece, sizeof piece), 60);
    EXPECT_EQ(one.readPiece(piece, sizeof piece), 40);
    EXPECT_EQ(std::string(piece, 40), hundredBytes().substr(60));
    EXPECT_EQ(one.readPiece(piece, sizeof piece), 0);
}

TEST_F(FileCacheTest, LargeFileIsStreamedFromDisk)
{
    // The file's 100 bytes exceed this limit, so its content is never held and the body carries an
    // open file instead.
    cache.setMaxFileBytes(50);
    const std::string content = hundredBytes();
    const std::string path = file("large.bin", content);
    std::int64_t first = 10, last = 89;
    sHTTPFileBody body;
    ASSERT_EQ(cache.fetch(path, first, last, body), rvIncomplete);
    EXPECT_FALSE(body.inMemory());
    EXPECT_TRUE(body.file.isOpen());
    // The range 10 to 89 becomes offset 10 and length 89 - 10 + 1 = 80.
    EXPECT_EQ(body.offset, 10u);
    EXPECT_EQ(body.length, 80u);
    EXPECT_EQ(body.fileSize, 100u);
    std::string sent;
    char piece[32];
    // With 32 bytes a piece the 80 bytes arrive as 32, 32 and 16, and the following 0 ends the
    // loop. A negative result would end it too.
    for (long long got; (got = body.readPiece(piece, sizeof piece)) > 0;)
        sent.append(piece, static_cast<std::size_t>(got));
    EXPECT_EQ(sent, content.substr(10, 80));

    // A file over the limit can still be read whole into a buffer; it counts as a hit but never as
    // a memory hit.
    EXPECT_EQ(readAll(path), content);
    const Counters after = countersOf(cache);
    EXPECT_EQ(after.bytesHeld, 0);
    EXPECT_EQ(after.hits, 2);
    EXPECT_EQ(after.memoryHits, 0);
}

TEST_F(FileCacheTest, FileOfThreeGibibytesKeepsItsLength)
{
    const std::string path = folder / "huge.bin";
    std::ofstream(path, std::ios::binary) << "head";
    // 3 GiB is 3221225472, above the 2147483647 an int can hold, so any step that narrows the
    // length to 32 signed bits fails here.
    const std::uint64_t size = 3ull << 30;
    fs::resize_file(path, size);  // sparse: nothing is written

    std::uint64_t fullSize = 0;
    sXPDateTime modified;
    ASSERT_EQ(cache.fileInfo(path, fullSize, modified), rvOK);
    EXPECT_EQ(fullSize, size);
    // The int overload of fileInfo still succeeds and reports the largest int in place of the real
    // size.
    int clamped = 0;
    EXPECT_EQ(cache.fileInfo(path, clamped, modified), rvOK);
    EXPECT_EQ(clamped, 2147483647);

    std::int64_t first = -1, last = -1;
    sHTTPFileBody whole;
    ASSERT_EQ(cache.fetch(path, first, last, whole), rvOK);
    EXPECT_EQ(whole.length, size);
    char head[4];
    ASSERT_EQ(whole.readPiece(head, sizeof head), 4);
    EXPECT_EQ(std::string(head, 4), "head");

    first = -1;
    last = 2;  // the last two bytes, far beyond 2^31
    sHTTPFileBody tail;
    ASSERT_EQ(cache.fetch(path, first, last, tail), rvIncomplete);
    // The suffix of 2 becomes 3221225470 to 3221225471, which is why fetch takes 64-bit positions.
    EXPECT_EQ(first, static_cast<std::int64_t>(size - 2));
    EXPECT_EQ(last, static_cast<std::int64_t>(size - 1));
    char bytes[8];
    EXPECT_EQ(tail.readPiece(bytes, sizeof bytes), 2);
    EXPECT_EQ(tail.readPiece(bytes, sizeof bytes), 0);

    sXPByteBuffer out;
    int first32 = -1, last32 = -1;
    // fetch can stream this file, but read would have to put all of it into memory and refuses,
    // leaving the buffer empty.
    EXPECT_EQ(cache.read(path, out, first32, last32), rvMemAlloc) << "too large for a byte buffer";
    EXPECT_EQ(out.size(), 0);
}

TEST_F(FileCacheTest, TotalLimitHoldsAfterEveryLoad)
{
    // 250 bytes hold two of the three files but not all of them.
    cache.setMaxTotalBytes(250);
    const std::string a = file("a", hundredBytes()), b = file("b", hundredBytes()), c = file("c", hundredBytes());
    readAll(a);
    readAll(b);
    // Asking for the kind counts as a use, so b becomes the least recently used one and has to
    // make room for c.
    cache.fileKind(a, nowPlusSeconds(0));  // a is now used more recently than b
    readAll(c);
    Counters after = countersOf(cache);
    EXPECT_EQ(after.bytesHeld, 200);
    // A peak of 200, not 300, shows that b was unloaded before c was added to the total.
    EXPECT_EQ(after.peak, 200);
    EXPECT_EQ(after.unloads, 1);

    // Reading a must raise the count by one. Reading b must leave it there, as b has to be loaded
    // anew.
    const int memoryHits = after.memoryHits;
    readAll(a);
    EXPECT_EQ(countersOf(cache).memoryHits, memoryHits + 1) << "a stayed";
    readAll(b);
    EXPECT_EQ(countersOf(cache).memoryHits, memoryHits + 1) << "b was unloaded and read again";
}

TEST_F(FileCacheTest, MaintenanceUnloadsLeastRecentlyUsedAtOnceWhenOverTheLimit)
{
    const std::string a = file("a", hundredBytes()), b = file("b", hundredBytes()), c = file("c", hundredBytes());
    for (const auto& path : {a, b, c})
        cache.fileKind(path, nowPlusSeconds(0));
    for (const auto& path : {a, b, c})
        readAll(path);
    // The same time is given to both runs, so the second can't be due by the clock and happens
    // only because the total is over the limit.
    const sXPFileTime now = nowPlusSeconds(0);
    EXPECT_EQ(cache.maintain(now), rvOK);
    EXPECT_EQ(countersOf(cache).unloads, 0);

    cache.setMaxTotalBytes(150);
    EXPECT_EQ(cache.maintain(now), rvOK) << "runs at once while over the limit";
    const Counters after = countersOf(cache);
    EXPECT_EQ(after.bytesHeld, 100);
    // Going from 300 to 150 bytes takes two unloads, since 200 would still be too much. The
    // entries stay in the index without their content.
    EXPECT_EQ(after.unloads, 2);
    EXPECT_EQ(after.entries, 3);
    EXPECT_EQ(after.peak, 300);
    readAll(c);
    EXPECT_EQ(countersOf(cache).memoryHits, after.memoryHits + 1) << "the most recent one stays";
}

TEST_F(FileCacheTest, MaintenancePurgesUncheckedEntriesAndRunsEveryFiveMinutes)
{
    const std::string path = file("old.html", "x");
    cache.fileKind(path, nowPlusSeconds(0));
    cache.fileKind(folder / "absent", nowPlusSeconds(0));
    ASSERT_EQ(countersOf(cache).entries, 2);

    // A day has 1440 minutes. This run comes one minute too early to purge anything, but it starts
    // the five-minute wait. At 1442 the entries are old enough and the run is not yet due; at
    // 1445, six minutes after the first run, both conditions hold.
    EXPECT_EQ(cache.maintain(nowPlusMinutes(1439)), rvOK);
    EXPECT_EQ(countersOf(cache).entries, 2) << "checked less than a day before";
    EXPECT_EQ(cache.maintain(nowPlusMinutes(1442)), rvOK);
    EXPECT_EQ(countersOf(cache).entries, 2) << "three minutes after the last run: nothing is done";
    EXPECT_EQ(cache.maintain(nowPlusMinutes(1445)), rvOK);
    EXPECT_EQ(countersOf(cache).entries, 0) << "within the limit, old entries still go";
}

TEST_F(FileCacheTest, FlushAllKeepsPeakAndHits)
{
    const std::string path = file("page.html", hundredBytes());
    readAll(path);
    readAll(path);
    cache.flushAll();
    const Counters after = countersOf(cache);
    EXPECT_EQ(after.bytesHeld, 0);
    EXPECT_EQ(after.entries, 0);
    EXPECT_EQ(after.hits, 2);
    EXPECT_EQ(after.memoryHits, 1);
    EXPECT_EQ(after.peak, 100);
}

TEST_F(FileCacheTest, IndexIsBoundedAndKeepsEntriesWithContent)
{
    // The argument bounds the index to three entries.
    sHTTPFileCache small(3);
    const std::string held = file("held", "content");
    sXPByteBuffer out;
    int first = -1, last = -1;
    ASSERT_EQ(small.read(held, out, first, last), rvOK);
    // Four more paths, none of which exists, compete for the two places left. They are newer than
    // "held" but have no content, so they push out each other and not it.
    for (const char* name : {"x", "y", "z", "w"})
        small.fileKind(folder / name, nowPlusSeconds(0));
    int bytes = 0, entries = 0, hits = 0, memoryHits = 0, peak = 0, unloads = 0;
    small.counters(bytes, entries, hits, memoryHits, peak, unloads);
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(bytes, 7);
    ASSERT_EQ(small.read(held, out, first, last), rvOK);
    small.counters(bytes, entries, hits, memoryHits, peak, unloads);
    EXPECT_EQ(memoryHits, 1) << "the entry with content outlived newer ones without";
}

TEST_F(FileCacheTest, ConcurrentReadersMaintenanceAndFlushes)
{
    // Four of the eight files fit, so the threads keep unloading each other's content.
    cache.setMaxTotalBytes(400);
    cache.setCheckDelay(0);
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i)
        paths.push_back(file(std::to_string(i) + ".bin", hundredBytes()));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Adding t makes each thread start at another file, so different files are in use
                // at the same time.
                const std::string& path = paths[static_cast<std::size_t>((i + t) % 8)];
                if (cache.fileKind(path, nowPlusSeconds(0)) != pathFile)
                    ++wrong;
                std::int64_t first = -1, last = 10;
                sHTTPFileBody body;
                // The suffix of 10 is bytes 90 to 99. A body fetched just before a flush or an
                // unload must still give them whole.
                if (cache.fetch(path, first, last, body) != rvIncomplete || body.bytes() != hundredBytes().substr(90))
                    ++wrong;
                if (t == 0 && i % 50 == 0)
                    cache.flushAll();
                // The time given runs ahead by i seconds, up to 299.
                if (t == 1)
                    cache.maintain(nowPlusSeconds(i));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    const Counters after = countersOf(cache);
    EXPECT_LE(after.bytesHeld, 400);
    // Each fetch counts once, whether from memory or disk, and the flushes in between don't reset
    // the count.
    EXPECT_EQ(after.hits, 6 * 300);
}

}  // namespace
