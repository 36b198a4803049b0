/*
 * Checks a growing byte block with a start and an end mark, and the read cursor and file transfer
 * built on it. A typical test makes a buffer with bufferOf, sets marks, calls one operation and
 * compares contentOf with the expected bytes, then looks at capacity and marks where the operation
 * has a rule for them. Appends write at the end mark, not at the size, while marked operations
 * work on the range from start mark up to, but not including, end mark. Failures arrive as a
 * returned ereturnvalue or as a thrown one, which thrownBy turns back into a value.
 */
#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include "tests/foundation/temp_folder.h"

#include <cstring>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies by length, so zero bytes inside the content take part in comparisons instead of ending
// them.
std::string contentOf(const sXPByteBuffer& b) { return std::string(b.view()); }

// The first append to a fresh buffer allocates exactly, so "abc" gives a capacity of 3 with the
// end mark at 3. Tests rely on that full block to force a growth on the next append.
sXPByteBuffer bufferOf(std::string_view text) {
    sXPByteBuffer b;
    b.appendString(text);
    return b;
}

// rvOK means only that nothing was thrown, as a value the step returns is dropped. Exceptions of
// other types pass through and fail the test.
ereturnvalue thrownBy(auto&& step) {
    try {
        step();
    } catch (ereturnvalue code) {
        return code;
    }
    return rvOK;
}

class ByteBufferFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to write to a
    // relative path.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    std::string pathOf(const char* name) const { return (folder / name).string(); }
    std::string writeFile(const char* name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(pathOf(name), std::ios::binary) << bytes;
        return pathOf(name);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string patterned(std::size_t n) {
        std::string bytes(n, '\0');
        // The factor 7 alone repeats every 256 bytes, so a block read twice or lost could go
        // unseen. The i / 251 term shifts the pattern: byte 0 is 0, while byte 8192 is 57344 + 32,
        // masked to 32.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return bytes;
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // asks temp for its path.
    TempFolder temp;
    fs::path folder = temp.path();
};

// isEmpty asks whether there is a block, not whether there are bytes. at gives nullptr for a
// position that holds no byte, even when the block has room there.
TEST(ByteBuffer, NewBufferIsEmptyAndABlockWithNoBytesIsNot) {
    sXPByteBuffer b;
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.capacity(), 0);
    EXPECT_EQ(b.at(0), nullptr);
    ASSERT_EQ(b.allocate(16), rvOK);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.capacity(), 16);
    EXPECT_EQ(b.at(0), nullptr);
}

// A small step gets 1024 spare bytes: one more byte after 10 gives 11 + 1024 = 1035. A step of
// 2000 gets none: 1035 + 2000 = 3035.
TEST(ByteBuffer, GrowthIsExactFirstThenAddsSlackForSmallSteps) {
    sXPByteBuffer b;
    b.append(std::string(10, 'a').data(), 10);
    EXPECT_EQ(b.capacity(), 10);
    b.appendChar('b');
    EXPECT_EQ(b.capacity(), 1035);
    b.append(std::string(1024, 'c').data(), 1024);  // fills the block exactly
    EXPECT_EQ(b.capacity(), 1035);
    EXPECT_EQ(b.endMark(), b.capacity());
    b.append(std::string(2000, 'd').data(), 2000);
    EXPECT_EQ(b.capacity(), 3035);
    EXPECT_EQ(b.size(), 3035);
    EXPECT_EQ(*b.at(10), 'b');
    EXPECT_EQ(*b.at(3034), 'd');
}

// "XY" lands on positions 2 and 3, so the size stays 6 and the end mark becomes 4. Four more bytes
// end at 8, and only there does the size follow.
TEST(ByteBuffer, AppendAtAnEarlierEndMarkOverwritesUntilItPassesTheSize) {
    sXPByteBuffer b = bufferOf("abcdef");
    b.setEndMark(2);
    b.appendString("XY");
    EXPECT_EQ(contentOf(b), "abXYef");
    EXPECT_EQ(b.size(), 6);
    b.appendString("1234");
    EXPECT_EQ(contentOf(b), "abXY1234");
    EXPECT_EQ(b.size(), 8);
    EXPECT_EQ(b.endMark(), 8);
}

TEST(ByteBuffer, AppendsFromTheBufferItselfSurviveTheGrowth) {
    sXPByteBuffer b = bufferOf("0123456789");
    b.append(b.data() + 2, 5);  // the source moves with the block
    EXPECT_EQ(contentOf(b), "012345678923456");
    // The buffer is source and target at once, so its length must be taken before the append
    // changes it: 15 bytes become 30.
    b.appendBuffer(b);
    EXPECT_EQ(contentOf(b), "012345678923456012345678923456");
    // The source lies inside the content being replaced, so the old bytes must not be dropped
    // before bytes 10 to 14 are copied.
    b.assignBytes(b.data() + 10, 5);
    EXPECT_EQ(contentOf(b), "23456");
    b.setMarks(1, 3);
    EXPECT_EQ(b.assignMarked(b), rvOK);
    EXPECT_EQ(contentOf(b), "34");
}

TEST(ByteBuffer, CommitWrittenCountsBytesWrittenInPlaceWithinTheRoomOnly) {
    sXPByteBuffer b;
    ASSERT_EQ(b.allocate(8), rvOK);
    // Bytes written at endPtr count as content only once commitWritten adds them to the size and
    // the end mark.
    std::memcpy(b.endPtr(), "abc", 3);
    b.commitWritten(3);
    EXPECT_EQ(contentOf(b), "abc");
    EXPECT_EQ(b.endMark(), 3);
    // 3 + 6 = 9 exceeds the block of 8, so the call throws and leaves the content alone.
    EXPECT_THROW(b.commitWritten(6), ereturnvalue);
    EXPECT_EQ(contentOf(b), "abc");
}

TEST(ByteBuffer, SizesThatWouldPassTheIntRangeThrowMemAlloc) {
    sXPByteBuffer b = bufferOf("abc");
    // Setting a mark does not check it. The next append adds 10 to INT_MAX - 5, which no int can
    // hold, and must refuse before it touches block or content.
    b.setEndMark(INT_MAX - 5);
    EXPECT_EQ(thrownBy([&] { b.append("0123456789", 10); }), rvMemAlloc);
    EXPECT_EQ(thrownBy([&] { b.appendBuffer(bufferOf("0123456789")); }), rvMemAlloc);
    EXPECT_EQ(contentOf(b), "abc");
    EXPECT_EQ(b.capacity(), 3);
    // grow adds to the capacity of 3, so this overflows too, but it returns the code where the
    // appends throw it.
    EXPECT_EQ(b.grow(INT_MAX), rvMemAlloc);
    EXPECT_EQ(contentOf(b), "abc");

    // A negative end mark would write before the block.
    b.setEndMark(-1);
    // -1 + 1 is 0, a need that fits the block, so a check of the total alone would let this write
    // through.
    EXPECT_EQ(thrownBy([&] { b.appendChar('x'); }), rvInvalidInput);
    EXPECT_EQ(contentOf(b), "abc");
}

TEST(ByteBuffer, AppendZerosGrowsToExactlyTheNeedAndLeavesTheMarks) {
    sXPByteBuffer b = bufferOf("ab");
    b.setMarks(1, 2);
    // The need is 2 + 3 = 5, without the spare bytes an append of this size would get. The end
    // mark stays at 2, so an append after this would write over the zeros.
    b.appendZeros(3);
    EXPECT_EQ(b.capacity(), 5);
    EXPECT_EQ(contentOf(b), std::string("ab\0\0\0", 5));
    EXPECT_EQ(b.startMark(), 1);
    EXPECT_EQ(b.endMark(), 2);
    b.appendZeros(0);
    EXPECT_EQ(b.size(), 5);
}

TEST(ByteBuffer, MarkedRegionsAreClampedAndAnEmptyOneGivesEmpty) {
    sXPByteBuffer source = bufferOf("hello world");
    sXPByteBuffer target = bufferOf(">");
    // Using a marked region also corrects the marks of its source: -4 becomes 0 here, and 400
    // below becomes the size, 11.
    source.setMarks(-4, 5);
    EXPECT_EQ(target.appendMarked(source), rvOK);
    EXPECT_EQ(contentOf(target), ">hello");
    EXPECT_EQ(source.startMark(), 0);

    source.setMarks(6, 400);
    EXPECT_EQ(target.assignMarked(source), rvOK);
    EXPECT_EQ(contentOf(target), "world");
    EXPECT_EQ(source.endMark(), 11);

    source.setMarks(4, 4);
    // An empty region gives rvEmpty from both calls, but appendMarked leaves the target as it was
    // and assignMarked clears it down to no block.
    EXPECT_EQ(target.appendMarked(source), rvEmpty);
    EXPECT_EQ(contentOf(target), "world");
    EXPECT_EQ(target.assignMarked(source), rvEmpty);
    EXPECT_TRUE(target.isEmpty());
}

TEST(ByteBuffer, TruncateAndDropTailNeverGrowAndClampTheMarks) {
    sXPByteBuffer b = bufferOf("abcdef");
    b.truncate(10);
    EXPECT_EQ(contentOf(b), "abcdef");
    b.truncate(4);
    EXPECT_EQ(contentOf(b), "abcd");
    EXPECT_EQ(b.endMark(), 4);
    b.dropTail(3);
    EXPECT_EQ(contentOf(b), "a");
    EXPECT_EQ(b.endMark(), 1);
    // Dropping more than there is stops at size 0 and keeps the block, whereas truncate(0) leaves
    // no block.
    b.dropTail(50);
    EXPECT_EQ(b.size(), 0);
    EXPECT_FALSE(b.isEmpty());
    b.truncate(0);
    EXPECT_TRUE(b.isEmpty());
}

TEST(ByteBuffer, ClearKeepingBlockEmptiesTheContentButNotTheBlock) {
    sXPByteBuffer b = bufferOf("abcdef");
    b.setMarks(2, 4);
    const int capacity = b.capacity();
    // The end mark must go back to 0 with the size; left at 4, the next append would start behind
    // bytes that are no longer content.
    b.clearKeepingBlock();
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.startMark(), 0);
    EXPECT_EQ(b.endMark(), 0);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(b.capacity(), capacity);
    b.appendString("xy");
    EXPECT_EQ(contentOf(b), "xy");
}

// Marks 2 and 5 take out "234" and leave "0156789". Marks outside the content are refused here,
// not clamped as in the marked copies, and a refused or empty region leaves the content unchanged.
TEST(ByteBuffer, CompactRemovesTheMarkedRegion) {
    struct Case {
        const char* content;
        int start, end;
        ereturnvalue result;
        const char* after;  // nullptr: no block left
    };
    const Case cases[] = {
        {"0123456789", 0, 10, rvOK, nullptr},
        {"0123456789", 2, 5, rvOK, "0156789"},
        {"0123456789", 3, 10, rvOK, "012"},
        {"0123456789", 0, 4, rvOK, "456789"},
        {"0123456789", 5, 5, rvEmpty, "0123456789"},
        {"0123456789", 6, 2, rvEmpty, "0123456789"},
        {"0123456789", 2, 11, rvInvalidInput, "0123456789"},
        {"0123456789", -1, 4, rvInvalidInput, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        sXPByteBuffer b = bufferOf(c.content);
        b.setMarks(c.start, c.end);
        EXPECT_EQ(b.compact(), c.result);
        if (!c.after) {
            EXPECT_TRUE(b.isEmpty());
            continue;
        }
        EXPECT_EQ(contentOf(b), c.after);
        // After a removal the marks span all that is left, so a marked operation that follows
        // works on the whole rest.
        if (c.result == rvOK) {
            EXPECT_EQ(b.startMark(), 0);
            EXPECT_EQ(b.endMark(), b.size());
        }
    }
    sXPByteBuffer none;
    EXPECT_EQ(none.compact(), rvEmpty);
}

TEST(ByteBuffer, CompareTellsWhetherTheOtherRegionBeginsWithThisOne) {
    struct Case {
        const char* mine;  // nullptr: an empty buffer
        const char* theirs;
        int n;
        int result;
    };
    // 0 means that theirs begins with mine, so "abc" against the shorter "ab" gives 1. A count of
    // 0 sets no limit, while 2 lets "abc" match "abx".
    const Case cases[] = {
        {"abc", "abcdef", 0, 0},
        {"abc", "ab", 0, 1},
        {nullptr, nullptr, 0, 0},
        {nullptr, "abc", 0, -1},
        {"abc", nullptr, 0, 1},
        {"abd", "abc", 0, 1},
        {"abc", "abd", 0, -1},
        {"abc", "abx", 2, 0},
        {"\x80", "\x01", 0, -1},  // bytes compare as signed
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mine ? c.mine : "(none)") << " vs " << (c.theirs ? c.theirs : "(none)"));
        sXPByteBuffer a, b;
        for (auto [buffer, text] : {std::pair{&a, c.mine}, std::pair{&b, c.theirs}}) {
            if (!text) continue;
            // Allocating first gives "" a block with no bytes, which keeps it apart from the null
            // case, where the buffer has none.
            buffer->allocate(8);
            buffer->appendText(text);
        }
        a.setMarks(0, a.size());
        b.setMarks(0, b.size());
        EXPECT_EQ(a.compare(b, c.n), c.result);
    }
    // Regions, not whole contents, are compared.
    sXPByteBuffer a = bufferOf("xxGIF89a"), b = bufferOf("GIF8");
    // Positions 2 to 5 hold "GIF8", so the comparison must start at each buffer's own start mark.
    a.setMarks(2, 6);
    b.setMarks(0, 4);
    EXPECT_EQ(b.compare(a, 4), 0);
}

TEST(ByteBuffer, StripTrailingNulDropsOneZeroByteAndMarksTheWhole) {
    sXPByteBuffer b;
    b.append("abc\0\0", 5);
    b.setMarks(3, 3);
    // One call drops one zero byte, wherever the marks stand, so "abc\0\0" needs two. rvEmpty then
    // says that the last byte is not zero.
    EXPECT_EQ(b.stripTrailingNul(), rvOK);
    EXPECT_EQ(contentOf(b), std::string("abc\0", 4));
    EXPECT_EQ(b.stripTrailingNul(), rvOK);
    EXPECT_EQ(contentOf(b), "abc");
    EXPECT_EQ(b.startMark(), 0);
    EXPECT_EQ(b.endMark(), 3);
    EXPECT_EQ(b.stripTrailingNul(), rvEmpty);
    EXPECT_EQ(contentOf(b), "abc");
    sXPByteBuffer none;
    EXPECT_EQ(none.stripTrailingNul(), rvEmpty);
}

TEST(ByteBuffer, CheckTextFindsControlCharactersByMode) {
    struct Case {
        std::string content;
        int mode;
        ereturnvalue result;
    };
    // Mode 0 refuses CR, LF and TAB, mode 1 lets them through but not NUL or BEL, and mode 2 takes
    // the bytes 1 and 2 as well. Bytes from 0x80 up pass, so they must not count as below a blank
    // where char is signed.
    const std::vector<Case> cases = {
        {"plain text", 0, rvOK},
        {"line\r\n\tnext", 0, rvInvalidInput},
        {"line\r\n\tnext", 1, rvOK},
        {std::string("nul\0", 4), 1, rvInvalidInput},
        {"bell\a", 1, rvInvalidInput},
        {std::string("\x01\x02", 2), 2, rvOK},
        {"\xff\x80 high bytes", 0, rvOK},
    };
    for (const Case& c : cases) {
        sXPByteBuffer b = bufferOf(c.content);
        b.setMarks(0, b.size());
        EXPECT_EQ(b.checkText(c.mode), c.result) << c.mode << " " << c.content;
    }
    sXPByteBuffer b = bufferOf("ok\x01");
    b.setMarks(0, 2);  // only the marked region counts
    EXPECT_EQ(b.checkText(0), rvOK);
    b.setMarks(1, 1);
    EXPECT_EQ(b.checkText(0), rvEmpty);
}

TEST(ByteBuffer, ToStringKeepsZeroBytes) {
    std::string out = "old";
    sXPByteBuffer none;
    // The string is emptied even when there is nothing to copy, so its old text does not stay
    // behind.
    EXPECT_EQ(none.toString(out), rvEmpty);
    EXPECT_EQ(out, "");
    sXPByteBuffer b;
    b.append("a\0b", 3);
    EXPECT_EQ(b.toString(out), rvOK);
    EXPECT_EQ(out, std::string("a\0b", 3));
}

TEST(ByteBuffer, ScrambleIsItsOwnInverseOverTheMarkedRegion) {
    // These bytes pin the compiled-script format: changing the constants breaks stored scripts.
    sXPByteBuffer zeros;
    // Three equal bytes come out different, so the result depends on the position as well as on
    // the byte.
    zeros.appendZeros(3);
    zeros.setMarks(0, 3);
    EXPECT_EQ(zeros.scramble(true), rvOK);
    EXPECT_EQ(contentOf(zeros), "\x30\x73\xB6");

    const std::string original = "print(\"hello\");\n\0\xff";
    sXPByteBuffer b = bufferOf("[" + original + "]");
    // The marks leave out the brackets, which would show an overrun at either end.
    b.setMarks(1, 1 + static_cast<int>(original.size()));
    EXPECT_EQ(b.scramble(false), rvOK);
    EXPECT_NE(contentOf(b).substr(1, original.size()), original);
    EXPECT_EQ(contentOf(b).front(), '[');
    EXPECT_EQ(contentOf(b).back(), ']');
    // No setMarks comes between the two passes: the first must leave the marks in place for the
    // second to undo it.
    EXPECT_EQ(b.scramble(true), rvOK);
    EXPECT_EQ(contentOf(b), "[" + original + "]");

    b.setMarks(2, 2);
    EXPECT_EQ(b.scramble(false), rvEmpty);
}

TEST(ByteBuffer, CopyHasItsOwnBlockAndTakeOverMoves) {
    sXPByteBuffer a = bufferOf("abcdef");
    a.setMarks(1, 4);
    sXPByteBuffer copy(a);
    EXPECT_EQ(copy.capacity(), a.capacity());
    EXPECT_EQ(copy.startMark(), 1);
    EXPECT_EQ(copy.endMark(), 4);
    EXPECT_NE(copy.data(), a.data());
    *copy.at(0) = 'X';
    EXPECT_EQ(contentOf(a), "abcdef");

    // Finding this pointer again after the move proves that the block changed hands without a
    // copy.
    const char* block = a.data();
    sXPByteBuffer moved(std::move(a));
    EXPECT_EQ(moved.data(), block);
    EXPECT_EQ(moved.endMark(), 4);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.size(), 0);

    sXPReadBuffer source;
    source.appendString("moved");
    char byte;
    // Moves the cursor to 1, so that the 0 found after takeOver shows a reset.
    source.read(&byte, 1, false);
    block = source.data();
    sXPByteBuffer target = bufferOf("old");
    EXPECT_EQ(target.takeOver(source), rvOK);
    EXPECT_EQ(target.data(), block);
    EXPECT_EQ(contentOf(target), "moved");
    EXPECT_EQ(target.endMark(), 5);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(source.size(), 0);
    EXPECT_EQ(source.cursor(), 0);
    source.appendString("again");  // still usable
    EXPECT_EQ(contentOf(source), "again");
}

TEST(ByteBuffer, ResizeKeepsContentAndAFreshResizeAllocates) {
    sXPByteBuffer b;
    EXPECT_EQ(b.reserve(64), rvOK);
    EXPECT_EQ(b.capacity(), 64);
    // reserve sets a lower limit, so asking for 32 keeps the block of 64.
    EXPECT_EQ(b.reserve(32), rvOK);
    EXPECT_EQ(b.capacity(), 64);
    b.appendString("abcdef");
    EXPECT_EQ(b.capacity(), 64);
    // grow adds to the capacity, not to the size: 64 + 36 = 100 with 6 bytes in use.
    EXPECT_EQ(b.grow(36), rvOK);
    EXPECT_EQ(b.capacity(), 100);
    EXPECT_EQ(b.resize(4), rvOK);
    EXPECT_EQ(contentOf(b), "abcd");  // the size never lies past the block
    EXPECT_EQ(b.capacity(), 4);
}

TEST(ReadBuffer, ReadCopiesFromTheCursorAndCanDropCR) {
    struct Case {
        const char* content;
        int n;
        bool dropCR;
        const char* copied;
        int cursorAfter;
    };
    // n counts the bytes taken, dropped CRs included: 2 from "a\r\nb" takes "a" and CR, copies
    // only "a" and leaves the cursor at 2.
    const Case cases[] = {
        {"a\r\nb", 10, true, "a\nb", 4},
        {"a\r\nb", 10, false, "a\r\nb", 4},
        {"a\r\nb", 2, true, "a", 2},
        {"\r\r\r", 3, true, "", 3},
        {"abc", 0, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        sXPReadBuffer b;
        b.appendText(c.content);
        char out[16] = {};
        int count = b.read(out, c.n, c.dropCR);
        EXPECT_EQ(std::string(out, count > 0 ? count : 0), c.copied);
        EXPECT_EQ(b.cursor(), c.cursorAfter);
    }
    sXPReadBuffer b;
    char out[4];
    EXPECT_EQ(b.read(out, 4, false), 0);
    b.appendText("xy");
    EXPECT_EQ(b.read(out, 4, false), 2);
    EXPECT_EQ(b.read(out, 4, false), 0);
    b.clear();
    EXPECT_EQ(b.cursor(), 0);
}

TEST_F(ByteBufferFileTest, LoadReadsWholeFilesWhateverTheHint) {
    struct Case {
        std::size_t bytes;
        int hint;
    };
    // The hint may be 0, too small (100 for 100000 bytes), exact or too large (4096 for 300). Each
    // time the block must end up as large as the file.
    const Case cases[] = {
        {1, 0},       {100, 100},     {8192, 0},          {8192 + 16384, 0},
        {100000, 0},  {100000, 100},  {100000, 100000},   {1200000, 0},
        {300, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, hint " << c.hint);
        std::string bytes = patterned(c.bytes);
        sXPByteBuffer b = bufferOf("previous");
        b.setMarks(3, 5);
        ASSERT_EQ(b.loadFile(writeFile("data.bin", bytes), c.hint), rvOK);
        EXPECT_EQ(b.size(), static_cast<int>(c.bytes));
        EXPECT_EQ(b.capacity(), b.size());
        EXPECT_EQ(b.startMark(), 0);
        // Loading leaves the end mark at 0 despite the content, so an append straight after it
        // would overwrite from the front.
        EXPECT_EQ(b.endMark(), 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 1.2 million bytes.
        EXPECT_TRUE(contentOf(b) == bytes);
    }
}

TEST_F(ByteBufferFileTest, LoadFailuresLeaveAClearedBuffer) {
    struct Case {
        std::string path;
        ereturnvalue result;
    };
    // An empty file is a success that leaves no block, so rvOK does not promise content. The last
    // path is built with its length, since a plain C string would end at "bad".
    const Case cases[] = {
        {writeFile("empty", ""), rvOK},
        {"", rvDataError},
        {pathOf("missing"), rvFileError},
        {folder.string(), rvFileError},
        {std::string("bad\0name", 8), rvFileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sXPByteBuffer b = bufferOf("previous");
        EXPECT_EQ(b.loadFile(c.path, 0), c.result);
        EXPECT_TRUE(b.isEmpty());
    }
}

TEST_F(ByteBufferFileTest, SaveWritesOrAppendsTheContent) {
    const std::string path = pathOf("out.bin");
    sXPByteBuffer b;
    b.append("one\0two", 7);
    b.setMarks(2, 3);  // marks do not limit what is saved
    ASSERT_EQ(b.saveFile(path, false), rvOK);
    EXPECT_EQ(readFile(path), std::string("one\0two", 7));
    ASSERT_EQ(bufferOf("+three").saveFile(path, true), rvOK);
    EXPECT_EQ(readFile(path), std::string("one\0two+three", 13));
    // Saving an empty buffer without appending still cuts the existing file to 0 bytes.
    ASSERT_EQ(sXPByteBuffer().saveFile(path, false), rvOK);
    EXPECT_EQ(fs::file_size(path), 0u);

    sXPByteBuffer back;
    ASSERT_EQ(bufferOf("round trip").saveFile(path, false), rvOK);
    ASSERT_EQ(back.loadFile(path, 0), rvOK);
    EXPECT_EQ(contentOf(back), "round trip");
}

TEST_F(ByteBufferFileTest, SaveReportsEveryFailure) {
    sXPByteBuffer b = bufferOf("data");
    // Saving to an empty path throws the code that loading from one returns.
    EXPECT_EQ(thrownBy([&] { b.saveFile("", false); }), rvDataError);
    EXPECT_EQ(b.saveFile(pathOf("no/such/folder/file"), false), rvFileError);
    EXPECT_EQ(b.saveFile(folder.string(), false), rvFileError);
    // This device can be opened but has no space for writes, so the error shows only while
    // writing, or at flush or close when bytes are buffered.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(b.saveFile("/dev/full", false), rvFileError);
        EXPECT_EQ(b.saveFile("/dev/full", true), rvFileError);
    }
}

}  // namespace
