/*
 * Steps through a byte buffer while keeping the position and the count of passed LFs in agreement.
 * Once a buffer is attached, every move goes through advance or back, including those of the skip,
 * find and read methods, so a new method should use them too and not set the position itself.
 * Comparisons look ahead without moving. attach keeps a plain pointer to the buffer's bytes, so
 * the buffer must stay alive and its storage unchanged while the cursor is in use.
 */
#include "script/text_cursor.h"

#include "foundation/byte_buffer.h"

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == 8 || c == 9 || c == 32; }

bool isLineEnd(char c) { return c == 13 || c == 10; }

}  // namespace

void sScriptTextCursor::reset() {
    buffer_ = nullptr;
    text_ = nullptr;
    length_ = 0;
    position_ = 0;
    lineCount_ = 0;
}

ereturnvalue sScriptTextCursor::attach(const sXPByteBuffer* buffer) {
    // Resetting first means a failed attach leaves a cursor that is at its end, not one still
    // pointing into the previous buffer.
    reset();
    if (buffer == nullptr) return rvPrograming;
    if (buffer->isEmpty() || buffer->size() <= 0) return rvEmpty;
    buffer_ = buffer;
    text_ = buffer->data();
    length_ = buffer->size();
    return rvOK;
}

ereturnvalue sScriptTextCursor::peek(char& character) const {
    if (atEnd()) {
        character = 0;
        return rvEOF;
    }
    character = text_[position_];
    return rvOK;
}

void sScriptTextCursor::advance() {
    if (atEnd()) return;
    // Only LF counts, so CR LF is one line and a CR alone is none. The character is examined
    // before the step; back steps first and then examines the same character, which keeps the two
    // exact opposites.
    if (text_[position_] == '\n') ++lineCount_;
    ++position_;
}

void sScriptTextCursor::back() {
    if (position_ <= 0) return;
    --position_;
    if (text_[position_] == '\n') --lineCount_;
}

void sScriptTextCursor::toEnd() {
    while (!atEnd()) advance();
}

void sScriptTextCursor::move(int n) {
    // Steps beyond either end do nothing, so a large n stops at the boundary. A positive n has
    // reached 0 when the second loop is tested.
    for (; n > 0; --n) advance();
    for (; n < 0; ++n) back();
}

ereturnvalue sScriptTextCursor::skipBlanks() {
    while (!atEnd() && isBlank(text_[position_])) advance();
    return okOrEOF();
}

ereturnvalue sScriptTextCursor::skipToLineEnd() {
    while (!atEnd() && !isLineEnd(text_[position_])) advance();
    return okOrEOF();
}

ereturnvalue sScriptTextCursor::skipLineEnds() {
    while (!atEnd() && isLineEnd(text_[position_])) advance();
    return okOrEOF();
}

// The argument is a set of characters, not a word: with "ab", the cursor passes over "abba" and
// stops at the first other character.
ereturnvalue sScriptTextCursor::skipChars(std::string_view set) {
    while (!atEnd() && set.find(text_[position_]) != std::string_view::npos) advance();
    return okOrEOF();
}

bool sScriptTextCursor::equalsAt(std::string_view text, bool ignoreCase) const {
    // The length test keeps the loop below inside the buffer. An empty text matches nowhere.
    if (text.empty() || atEnd() || remaining() < static_cast<int>(text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char here = text_[position_ + static_cast<int>(i)];
        if (ignoreCase ? lowerAscii(here) != lowerAscii(text[i]) : here != text[i]) return false;
    }
    return true;
}

ereturnvalue sScriptTextCursor::matchAt(std::string_view text) const {
    return equalsAt(text, true) ? rvOK : rvNotFound;
}

ereturnvalue sScriptTextCursor::find(std::string_view text) {
    if (text.empty()) {
        toEnd();
        return rvEOF;
    }
    const int size = static_cast<int>(text.size());
    while (!atEnd()) {
        if (equalsAt(text, true)) {
            move(size);
            // A match that ends exactly at the end of the text also gives rvEOF, so the result
            // tells whether characters are left, not whether the text was found.
            return okOrEOF();
        }
        // With fewer characters left than the text has, no match can start any more, so the cursor
        // goes straight to the end, still counting lines.
        if (remaining() >= size)
            advance();
        else
            toEnd();
    }
    return rvEOF;
}

ereturnvalue sScriptTextCursor::readUntilAny(std::string& out, std::string_view delimiters) {
    if (atEnd()) return rvEOF;
    const int start = position_;
    while (!atEnd() && delimiters.find(text_[position_]) == std::string_view::npos) advance();
    // When the cursor already stands on a delimiter, nothing is appended and the result is rvOK.
    out.append(text_ + start, static_cast<std::size_t>(position_ - start));
    return okOrEOF();
}

ereturnvalue sScriptTextCursor::readUpTo(std::string& out, std::string_view marker) {
    if (marker.empty()) return rvOK;
    const int start = position_;
    // Stays -1 when the marker is missing, and then everything up to the end is appended. For
    // "ab%>c" and the marker "%>", out receives "ab" and the cursor stops on the c.
    int markerStart = -1;
    while (!atEnd()) {
        if (equalsAt(marker, false)) {
            markerStart = position_;
            move(static_cast<int>(marker.size()));
            break;
        }
        advance();
    }
    const int stop = markerStart >= 0 ? markerStart : position_;
    out.append(text_ + start, static_cast<std::size_t>(stop - start));
    return okOrEOF();
}
