#pragma once

#include <string>
#include <string_view>

#include "foundation/result_codes.h"

class sXPByteBuffer;

// Walks forward (and, where needed, back) through the bytes of a byte buffer,
// counting the line ends it passes. It reads the buffer in place and never
// changes it. Invariant: 0 <= position <= length, and lineCount is the number
// of LF characters before the position; the line of the character at the
// cursor is lineCount + 1. Results that say "1 or EOF" are 1 when a character
// is left at the cursor afterwards, else 33.
class sScriptTextCursor {
public:
    sScriptTextCursor() = default;
    virtual ~sScriptTextCursor() = default;

    void reset();
    // 27 without a buffer; 14 (detached) when it holds no bytes; else 1.
    ereturnvalue attach(const sXPByteBuffer* buffer);

    ereturnvalue peek(char& character) const;  // 1; NUL and 33 at the end
    void advance();
    void back();
    void toEnd();
    void move(int n);

    ereturnvalue skipBlanks();     // over backspace, TAB and space
    ereturnvalue skipToLineEnd();  // up to the next CR or LF
    ereturnvalue skipLineEnds();   // over a run of CR and LF
    ereturnvalue skipChars(std::string_view set);

    // Compares the text at the cursor with text, ASCII letters without case;
    // 1 when equal, else 20. Does not move.
    ereturnvalue matchAt(std::string_view text) const;
    // Moves past the next occurrence of text (ASCII letters without case).
    ereturnvalue find(std::string_view text);
    // Appends the characters up to the first one in delimiters; stops on it.
    ereturnvalue readUntilAny(std::string& out, std::string_view delimiters);
    // Appends the text up to the next exact occurrence of marker and moves past it.
    ereturnvalue readUpTo(std::string& out, std::string_view marker);

    const sXPByteBuffer* buffer() const { return buffer_; }
    const char* text() const { return text_; }
    int length() const { return length_; }
    int position() const { return position_; }
    int lineCount() const { return lineCount_; }

private:
    bool atEnd() const { return position_ >= length_; }
    int remaining() const { return length_ - position_; }
    ereturnvalue okOrEOF() const { return atEnd() ? rvEOF : rvOK; }
    bool equalsAt(std::string_view text, bool ignoreCase) const;

    const sXPByteBuffer* buffer_ = nullptr;
    const char* text_ = nullptr;
    int length_ = 0;
    int position_ = 0;
    int lineCount_ = 0;
};
