/*
 * Checks a cursor that walks over a byte buffer and keeps a count of the line feeds behind it.
 * Position and count move together in both directions, and moves are held within the ends of the
 * text. Skips answer rvOK while a character is left at the cursor and rvEOF once the text is used
 * up. Most tests go through a small struct that keeps the buffer alive next to its cursor.
 */
#include "script/text_cursor.h"

#include <gtest/gtest.h>

#include "foundation/byte_buffer.h"

namespace {

// A cursor attached to a buffer it keeps alive.
struct CursorOn {
    // The text has to be in the buffer before attaching, since an empty buffer is refused. The
    // result is stored because a constructor cannot return it.
    explicit CursorOn(std::string_view text) {
        buffer.assignString(text);
        attached = cursor.attach(&buffer);
    }
    // Declared before the cursor, so it is destroyed after it.
    sXPByteBuffer buffer;
    sScriptTextCursor cursor;
    ereturnvalue attached = rvUnknown;
};

TEST(TextCursor, AttachRefusesMissingOrEmptyBuffersAndDetachedSkipsAreEOF) {
    sScriptTextCursor cursor;
    EXPECT_EQ(cursor.attach(nullptr), rvPrograming);
    sXPByteBuffer empty;
    EXPECT_EQ(cursor.attach(&empty), rvEmpty);
    EXPECT_EQ(cursor.buffer(), nullptr);
    empty.assignString("");
    EXPECT_EQ(cursor.attach(&empty), rvEmpty);
    EXPECT_EQ(cursor.skipBlanks(), rvEOF);
    EXPECT_EQ(cursor.skipToLineEnd(), rvEOF);
    EXPECT_EQ(cursor.skipLineEnds(), rvEOF);
    EXPECT_EQ(cursor.skipChars("abc"), rvEOF);
    char c = 'x';
    // At the end peek() still writes to its argument, setting it to 0.
    EXPECT_EQ(cursor.peek(c), rvEOF);
    EXPECT_EQ(c, 0);
}

TEST(TextCursor, MovingKeepsTheLineCountWithThePosition) {
    // Six characters with line feeds at 1, 3 and 4. The count is the number of line feeds before
    // the position, so move(2) passes one of them.
    CursorOn on("a\nb\n\nc");
    ASSERT_EQ(on.attached, rvOK);
    sScriptTextCursor& cursor = on.cursor;
    cursor.move(2);
    EXPECT_EQ(cursor.lineCount(), 1);
    cursor.back();  // back over the LF ...
    EXPECT_EQ(cursor.lineCount(), 0);
    cursor.advance();  // ... and over it again
    EXPECT_EQ(cursor.lineCount(), 1);
    // A move beyond the start stops at 0 and takes the count back with it.
    cursor.move(-10);
    EXPECT_EQ(cursor.position(), 0);
    cursor.back();
    EXPECT_EQ(cursor.position(), 0);
    cursor.toEnd();
    EXPECT_EQ(cursor.position(), 6);
    EXPECT_EQ(cursor.lineCount(), 3);
    cursor.advance();
    EXPECT_EQ(cursor.position(), 6);
    char c = 'x';
    EXPECT_EQ(cursor.peek(c), rvEOF);
}

TEST(TextCursor, SkipsStopWhereTheirSetEnds) {
    struct Case {
        const char* text;
        ereturnvalue (*skip)(sScriptTextCursor&);
        int position;
        ereturnvalue result;
    };
    const Case cases[] = {
        {"\b\t x", [](sScriptTextCursor& c) { return c.skipBlanks(); }, 3, rvOK},
        {"\b\t ", [](sScriptTextCursor& c) { return c.skipBlanks(); }, 3, rvEOF},
        {"ab\r\ncd", [](sScriptTextCursor& c) { return c.skipToLineEnd(); }, 2, rvOK},
        {"ab", [](sScriptTextCursor& c) { return c.skipToLineEnd(); }, 2, rvEOF},
        {"\r\n\r\nx", [](sScriptTextCursor& c) { return c.skipLineEnds(); }, 4, rvOK},
        {"#INCLUDE", [](sScriptTextCursor& c) { return c.skipChars("#include"); }, 1, rvOK},
        {"#include", [](sScriptTextCursor& c) { return c.skipChars("#include"); }, 8, rvEOF},
        {"abc", [](sScriptTextCursor& c) { return c.skipChars(""); }, 0, rvOK},
    };
    for (const Case& c : cases) {
        CursorOn on(c.text);
        EXPECT_EQ(c.skip(on.cursor), c.result) << c.text;
        EXPECT_EQ(on.cursor.position(), c.position) << c.text;
    }
}

TEST(TextCursor, MatchAtIgnoresCaseOfLettersOnlyAndNeverMoves) {
    CursorOn on("#INCLUDE \"x\"");
    EXPECT_EQ(on.cursor.matchAt("#include"), rvOK);
    EXPECT_EQ(on.cursor.matchAt("#include \"X\""), rvOK);
    EXPECT_EQ(on.cursor.matchAt("#exclude"), rvNotFound);
    EXPECT_EQ(on.cursor.matchAt(""), rvNotFound);
    // A pattern longer than the rest of the text cannot match, even if it agrees up to the end.
    EXPECT_EQ(on.cursor.matchAt("#INCLUDE \"x\" and more"), rvNotFound);
    EXPECT_EQ(on.cursor.position(), 0);
    on.cursor.toEnd();
    EXPECT_EQ(on.cursor.matchAt("x"), rvNotFound);
}

TEST(TextCursor, FindMovesPastTheMatchCountingItsLineEnds) {
    CursorOn on("one\nTWO\nthree\nfour");
    // The match starts at 4 and is 7 long, so the cursor lands on 11, past the line feeds at 3 and
    // 7.
    EXPECT_EQ(on.cursor.find("two\nthr"), rvOK);
    EXPECT_EQ(on.cursor.position(), 11);
    EXPECT_EQ(on.cursor.lineCount(), 2);
    // A match that closes the text is found, yet leaves nothing at the cursor.
    EXPECT_EQ(on.cursor.find("FOUR"), rvEOF);
    EXPECT_EQ(on.cursor.position(), 18);
    EXPECT_EQ(on.cursor.lineCount(), 3);

    // A miss also runs to the end of the text and counts the lines on the way, so the old position
    // is lost. An empty pattern behaves like a miss.
    CursorOn missing("abc\ndef");
    EXPECT_EQ(missing.cursor.find("xyz"), rvEOF);
    EXPECT_EQ(missing.cursor.position(), 7);
    EXPECT_EQ(missing.cursor.lineCount(), 1);
    CursorOn empty("abc");
    EXPECT_EQ(empty.cursor.find(""), rvEOF);
    EXPECT_EQ(empty.cursor.position(), 3);
}

TEST(TextCursor, ReadUntilAnyStopsOnTheDelimiter) {
    CursorOn on("first line\r\nlast line");
    std::string out;
    EXPECT_EQ(on.cursor.readUntilAny(out, "\r\n"), rvOK);
    EXPECT_EQ(out, "first line");
    char c = 0;
    on.cursor.peek(c);
    EXPECT_EQ(c, '\r');
    // The delimiter is still at the cursor; without this skip the next read would stop at once
    // with nothing.
    on.cursor.skipLineEnds();
    out.clear();
    EXPECT_EQ(on.cursor.readUntilAny(out, "\r\n"), rvEOF);
    EXPECT_EQ(out, "last line");
    // At the end nothing is added, and what the output held stays.
    EXPECT_EQ(on.cursor.readUntilAny(out, "\r\n"), rvEOF);
    EXPECT_EQ(out, "last line");

    CursorOn all("a\nb");
    out.clear();
    EXPECT_EQ(all.cursor.readUntilAny(out, ""), rvEOF);
    EXPECT_EQ(out, "a\nb");
    EXPECT_EQ(all.cursor.lineCount(), 1);
}

TEST(TextCursor, ReadUpToTakesTheTextBeforeAnExactMarker) {
    CursorOn on("text <?lw code ?> tail <?LW x");
    std::string out;
    // Unlike readUntilAny(), this moves past the marker: 5 characters of text and 4 of marker give
    // position 9.
    EXPECT_EQ(on.cursor.readUpTo(out, "<?lw"), rvOK);
    EXPECT_EQ(out, "text ");
    EXPECT_EQ(on.cursor.position(), 9);
    out.clear();
    // Case counts: "<?LW" is not "<?lw", so the rest of the text is taken.
    EXPECT_EQ(on.cursor.readUpTo(out, "?>"), rvOK);
    EXPECT_EQ(out, " code ");
    out.clear();
    EXPECT_EQ(on.cursor.readUpTo(out, "<?lw"), rvEOF);
    EXPECT_EQ(out, " tail <?LW x");

    CursorOn nothing("abc");
    // An empty marker matches where the cursor stands, so nothing is read; find() with an empty
    // pattern runs to the end instead.
    EXPECT_EQ(nothing.cursor.readUpTo(out, ""), rvOK);
    EXPECT_EQ(nothing.cursor.position(), 0);
}

}  // namespace
