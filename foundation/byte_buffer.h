#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"

// The scrambler's fixed values belong to the compiled-script file format: the
// writer and the reader of that format must use these same three.
constexpr std::uint8_t kScrambleInitial = 0x5A;
constexpr std::uint8_t kScrambleStep = 0x3D;
constexpr std::uint8_t kScrambleXor = 0xA7;

// A growable block of bytes on the heap, with a start mark and an end mark.
// Appends write at the end mark; the region [start mark, end mark) is what
// compare, compact, appendMarked/assignMarked, checkText and scramble work on.
// Sizes, capacity and marks are signed 32-bit; any that would pass 2^31 - 1
// throws rvMemAlloc rather than wrap. No lock: one owner at a time.
class sXPByteBuffer {
public:
    sXPByteBuffer() noexcept = default;
    sXPByteBuffer(const sXPByteBuffer& other);   // throws rvMemAlloc
    sXPByteBuffer& operator=(const sXPByteBuffer& other);  // throws rvMemAlloc
    // Moving hands the block over, as takeOver does, and leaves other empty.
    sXPByteBuffer(sXPByteBuffer&& other) noexcept;
    sXPByteBuffer& operator=(sXPByteBuffer&& other) noexcept;
    virtual ~sXPByteBuffer();
    virtual void clear();
    // Empties content and marks but keeps the block, for content that comes
    // again soon (the next request on a connection).
    void clearKeepingBlock() { size_ = start_ = end_ = 0; }

    // True when no block is allocated, whatever the size says.
    bool isEmpty() const { return data_ == nullptr; }

    // Storage; these return 1 or 3 (rvMemAlloc) rather than throw.
    ereturnvalue reserve(int n);
    ereturnvalue allocate(int n);
    ereturnvalue grow(int n);
    ereturnvalue resize(int n);
    ereturnvalue takeOver(sXPByteBuffer& other);

    // Pointers and bounds.
    char* startPtr() { return data_ ? data_ + start_ : nullptr; }
    const char* startPtr() const { return data_ ? data_ + start_ : nullptr; }
    char* endPtr() { return data_ ? data_ + end_ : nullptr; }
    const char* endPtr() const { return data_ ? data_ + end_ : nullptr; }
    char* at(int i) { return (data_ && i >= 0 && i < size_) ? data_ + i : nullptr; }
    const char* at(int i) const { return (data_ && i >= 0 && i < size_) ? data_ + i : nullptr; }
    void clampMarks();

    // Accessors.
    char* data() { return data_; }
    const char* data() const { return data_; }
    int size() const { return size_; }
    int capacity() const { return capacity_; }
    int startMark() const { return start_; }
    int endMark() const { return end_; }
    void setStartMark(int mark) { start_ = mark; }
    void setEndMark(int mark) { end_ = mark; }
    void setMarks(int start, int end) { start_ = start; end_ = end; }
    // The content [0, size) as a view (empty when no block).
    std::string_view view() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

    // Adding content at the end mark; growth failure throws rvMemAlloc. A
    // negative end mark throws rvInvalidInput instead of writing before the block.
    void append(const void* bytes, int n);
    void appendText(const char* text);
    void appendString(std::string_view text);
    void appendChar(char c);
    // Counts n bytes that were written in place behind the end mark (a receive
    // into endPtr()); more than the room behind the end mark throws rvInvalidInput.
    void commitWritten(int n);
    void appendBuffer(const sXPByteBuffer& other);
    void appendZeros(int n);
    ereturnvalue appendMarked(sXPByteBuffer& other);  // 1 or 14; clamps other's marks

    // Replacing content: the virtual clear, then the matching append.
    void assignBytes(const void* bytes, int n);
    void assignText(const char* text);
    void assignString(std::string_view text);
    void assignBuffer(const sXPByteBuffer& other);
    ereturnvalue assignMarked(sXPByteBuffer& other);  // 1 or 14; clamps other's marks

    // Shrinking and rearranging.
    void truncate(int n);
    void dropTail(int n);
    ereturnvalue compact();           // 1, 14 or 26
    ereturnvalue stripTrailingNul();  // 1 or 14

    // Comparing, checking, converting.
    int compare(const sXPByteBuffer& other, int n) const;  // -1, 0 or 1
    ereturnvalue checkText(int mode) const;                 // 1, 14 or 26
    ereturnvalue toString(std::string& out) const;          // 1 or 14
    ereturnvalue scramble(bool direction);                  // 1 or 14

    // Files. loadFile: 1, 3, 4 or 5. saveFile: 1 or 5; an empty path throws 4.
    ereturnvalue loadFile(const std::string& path, int sizeHint);
    ereturnvalue saveFile(const std::string& path, bool append) const;

private:
    void releaseBlock() noexcept;
    void growFor(std::int64_t needed);  // throws rvMemAlloc

    char* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
    int start_ = 0;
    int end_ = 0;
};

// A byte buffer with a read cursor, fed to the script scanner.
class sXPReadBuffer : public sXPByteBuffer {
public:
    sXPReadBuffer() noexcept = default;
    sXPReadBuffer(const sXPReadBuffer&) = default;
    sXPReadBuffer& operator=(const sXPReadBuffer&) = default;
    sXPReadBuffer(sXPReadBuffer&&) noexcept = default;
    sXPReadBuffer& operator=(sXPReadBuffer&&) noexcept = default;
    ~sXPReadBuffer() override = default;
    void clear() override;

    // Copies up to n bytes from the cursor to destination, leaving out CR bytes
    // when dropCR is set; returns the count copied. The cursor moves by the
    // bytes consumed, CRs included.
    int read(char* destination, int n, bool dropCR);

    int cursor() const { return cursor_; }
    void setCursor(int cursor) { cursor_ = cursor; }

private:
    int cursor_ = 0;
};
