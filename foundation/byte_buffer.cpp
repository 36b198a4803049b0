/*
 * Manages one heap block whose size, capacity and two marks are kept separately: appended bytes
 * land at the end mark, size bounds the content, and the marks select the region for comparing,
 * cutting and scrambling. Two failure styles exist side by side. Storage calls built on resize
 * return a code and drop the content when memory runs out, while the appends grow through growFor,
 * which throws and keeps the old block. Replacing content is a clear followed by an append, and
 * loading a file enlarges the block in rising steps. The read buffer adds a cursor that its own
 * clear resets.
 */
#include "foundation/byte_buffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/os_file.h"

namespace {

constexpr std::int64_t kMaxSize = INT_MAX;
constexpr int kFirstChunk = 8192;
constexpr int kChunkDoublings = 6;  // 8192 up to 524288

// Checks a 64-bit size before it goes into a 32-bit field.
int checkedSize(std::int64_t n) {
    if (n > kMaxSize || n < 0) throw rvMemAlloc;
    return static_cast<int>(n);
}

// True when p points into the block [begin, begin + n); std::less orders any two pointers.
bool pointsInto(const void* p, const char* begin, int n) {
    // The byte just behind the block does not count as inside, and a buffer without a block
    // contains nothing.
    const char* q = static_cast<const char*>(p);
    std::less<const char*> before;
    return begin && !before(q, begin) && before(q, begin + n);
}

int checkedLength(std::size_t n) {
    if (n > static_cast<std::size_t>(kMaxSize)) throw rvMemAlloc;
    return static_cast<int>(n);
}

}  // namespace

// Copies the whole capacity rather than size bytes, so anything written behind the content, where
// a mark may point, comes along too.
sXPByteBuffer::sXPByteBuffer(const sXPByteBuffer& other)
    : size_(other.size_), capacity_(other.capacity_), start_(other.start_), end_(other.end_) {
    if (other.data_ && other.capacity_ > 0) {
        data_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(other.capacity_)));
        if (!data_) throw rvMemAlloc;
        std::memcpy(data_, other.data_, static_cast<std::size_t>(other.capacity_));
    }
}

sXPByteBuffer& sXPByteBuffer::operator=(const sXPByteBuffer& other) {
    if (this != &other) {
        // The copy is made before the old block goes, so a failed allocation throws with this
        // buffer unchanged. After the swap the temporary holds no block and its destructor frees
        // nothing.
        sXPByteBuffer copy(other);
        releaseBlock();
        std::swap(data_, copy.data_);
        size_ = copy.size_;
        capacity_ = copy.capacity_;
        start_ = copy.start_;
        end_ = copy.end_;
    }
    return *this;
}

sXPByteBuffer::sXPByteBuffer(sXPByteBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), start_(other.start_), end_(other.end_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = other.start_ = other.end_ = 0;
}

sXPByteBuffer& sXPByteBuffer::operator=(sXPByteBuffer&& other) noexcept {
    if (this != &other) {
        releaseBlock();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(start_, other.start_);
        std::swap(end_, other.end_);
    }
    return *this;
}

sXPByteBuffer::~sXPByteBuffer() { std::free(data_); }

// The non-virtual core of clear: assignment and resize use it to drop the block without running a
// derived class's override.
void sXPByteBuffer::releaseBlock() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = start_ = end_ = 0;
}

void sXPByteBuffer::clear() { releaseBlock(); }

ereturnvalue sXPByteBuffer::reserve(int n) {
    // Content survives a successful enlargement, but a failed one frees it, as resize does.
    return n > capacity_ ? resize(n) : rvOK;
}

// Any old content is dropped first. The new bytes are uninitialised and size stays 0; n below 1
// leaves no block and still counts as success.
ereturnvalue sXPByteBuffer::allocate(int n) {
    clear();
    if (n < 1) return rvOK;
    data_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
    if (!data_) return rvMemAlloc;
    capacity_ = n;
    return rvOK;
}

ereturnvalue sXPByteBuffer::grow(int n) {
    // Added in 64 bits so the sum cannot wrap; a negative n shrinks the block.
    std::int64_t wanted = static_cast<std::int64_t>(capacity_) + n;
    if (wanted > kMaxSize) return rvMemAlloc;
    return resize(static_cast<int>(wanted));
}

ereturnvalue sXPByteBuffer::resize(int n) {
    if (isEmpty()) return allocate(n);
    if (n == capacity_) return rvOK;
    if (n < 1) {
        releaseBlock();
        return rvOK;
    }
    auto* block = static_cast<char*>(std::realloc(data_, static_cast<std::size_t>(n)));
    if (!block) {
        // A failed realloc leaves the old block allocated, so it is freed here and the content is
        // lost. growFor differs in exactly this point.
        releaseBlock();
        return rvMemAlloc;
    }
    data_ = block;
    capacity_ = n;
    // The marks are not adjusted by a shrink and may now lie behind the block; clampMarks brings
    // the end mark back.
    size_ = std::min(size_, n);  // a shrink never leaves content outside the block
    return rvOK;
}

ereturnvalue sXPByteBuffer::takeOver(sXPByteBuffer& other) {
    if (&other == this) return rvOK;
    clear();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    start_ = other.start_;
    end_ = other.end_;
    // Must come before other.clear(), which would otherwise free the block that this buffer has
    // just taken.
    other.data_ = nullptr;
    other.clear();
    return rvOK;
}

// Bounds start from below and end from above only, so start may still exceed end; callers treat
// that as an empty region.
void sXPByteBuffer::clampMarks() {
    if (start_ < 0) start_ = 0;
    if (end_ > size_) end_ = size_;
}

// Grows the block to newCapacity, keeping the content when that fails.
void sXPByteBuffer::growFor(std::int64_t newCapacity) {
    int capacity = checkedSize(newCapacity);
    // With no block yet, realloc acts as malloc, so the first append needs no special case. The
    // members change only after success.
    auto* block = static_cast<char*>(std::realloc(data_, static_cast<std::size_t>(capacity)));
    if (!block) throw rvMemAlloc;
    data_ = block;
    capacity_ = capacity;
}

void sXPByteBuffer::append(const void* bytes, int n) {
    if (n < 1) return;
    if (end_ < 0) throw rvInvalidInput;
    std::int64_t newEnd = static_cast<std::int64_t>(end_) + n;
    checkedSize(newEnd);
    // With capacity 100 and end mark 90, adding 20 bytes makes newEnd 110 and needed 10; the slack
    // raises needed to 1034 and the capacity to 1134. A first block gets exactly the bytes needed.
    std::int64_t needed = newEnd - capacity_;
    if (needed > 0) {
        // Small growth of a block that exists gets 1024 bytes of slack.
        if (needed < 1024 && capacity_ >= 1) needed += 1024;
        // The source may be part of this very block, which realloc can move, so its offset is
        // noted beforehand and the pointer rebuilt afterwards.
        bool inside = pointsInto(bytes, data_, capacity_);
        std::ptrdiff_t offset = inside ? static_cast<const char*>(bytes) - data_ : 0;
        growFor(std::min(static_cast<std::int64_t>(capacity_) + needed, kMaxSize));
        if (inside) bytes = data_ + offset;
    }
    std::memmove(data_ + end_, bytes, static_cast<std::size_t>(n));
    end_ = static_cast<int>(newEnd);
    // An end mark inside the content overwrites instead of inserting: with size 10 and end mark 4,
    // adding 3 bytes replaces bytes 4 to 6 and size stays 10.
    if (size_ < end_) size_ = end_;
}

void sXPByteBuffer::commitWritten(int n) {
    if (n < 1) return;
    // The caller must have reserved the room before writing, since this check runs only after the
    // bytes are in place.
    if (end_ < 0 || static_cast<std::int64_t>(end_) + n > capacity_) throw rvInvalidInput;
    end_ += n;
    if (size_ < end_) size_ = end_;
}

void sXPByteBuffer::appendText(const char* text) {
    if (!text) return;
    append(text, checkedLength(std::strlen(text)));
}

void sXPByteBuffer::appendString(std::string_view text) {
    if (text.empty()) return;
    append(text.data(), checkedLength(text.size()));
}

void sXPByteBuffer::appendChar(char c) { append(&c, 1); }

// Takes all of other's content, whatever its marks say.
void sXPByteBuffer::appendBuffer(const sXPByteBuffer& other) {
    if (other.isEmpty()) return;
    int count = other.size_;
    if (count < 1) return;
    if (end_ < 0) throw rvInvalidInput;
    std::int64_t newEnd = static_cast<std::int64_t>(end_) + count;
    checkedSize(newEnd);
    if (static_cast<std::int64_t>(capacity_) - end_ < count)
        growFor(std::max(static_cast<std::int64_t>(capacity_) + count, newEnd));
    // other may be this buffer: its block is read only after the growth.
    std::memmove(data_ + end_, other.data_, static_cast<std::size_t>(count));
    end_ = static_cast<int>(newEnd);
    if (size_ < end_) size_ = end_;
}

// Zeros go behind the content, not at the end mark, and the end mark stays put, so a later append
// may overwrite them.
void sXPByteBuffer::appendZeros(int n) {
    if (n < 1) return;
    std::int64_t newSize = static_cast<std::int64_t>(size_) + n;
    checkedSize(newSize);
    if (capacity_ - size_ < n) growFor(newSize);
    std::memset(data_ + size_, 0, static_cast<std::size_t>(n));
    size_ = static_cast<int>(newSize);
}

ereturnvalue sXPByteBuffer::appendMarked(sXPByteBuffer& other) {
    other.clampMarks();
    if (other.isEmpty() || other.end_ <= other.start_) return rvEmpty;
    append(other.data_ + other.start_, other.end_ - other.start_);
    return rvOK;
}

void sXPByteBuffer::assignBytes(const void* bytes, int n) {
    if (n >= 1 && pointsInto(bytes, data_, capacity_)) {
        // The bytes live in this block, which the clear would free first.
        sXPByteBuffer copy;
        copy.append(bytes, n);
        takeOver(copy);
        return;
    }
    // For n below 1 the append does nothing, so the result is an empty buffer.
    clear();
    append(bytes, n);
}

void sXPByteBuffer::assignText(const char* text) {
    if (!text) {
        clear();
        return;
    }
    assignBytes(text, checkedLength(std::strlen(text)));
}

void sXPByteBuffer::assignString(std::string_view text) {
    // An empty view may carry a null pointer; its length of 0 keeps the pointer from being used.
    assignBytes(text.data(), checkedLength(text.size()));
}

// Unlike operator=, this does not copy other's marks: afterwards they enclose the whole new
// content.
void sXPByteBuffer::assignBuffer(const sXPByteBuffer& other) {
    if (&other == this) return;
    clear();
    if (!other.isEmpty()) append(other.data_, other.size_);
}

ereturnvalue sXPByteBuffer::assignMarked(sXPByteBuffer& other) {
    other.clampMarks();
    if (other.isEmpty() || other.end_ <= other.start_) {
        clear();
        return rvEmpty;
    }
    assignBytes(other.data_ + other.start_, other.end_ - other.start_);
    return rvOK;
}

// n below 1 frees the block, whereas dropTail can reach size 0 and keep it for reuse.
void sXPByteBuffer::truncate(int n) {
    if (n < 1) {
        clear();
        return;
    }
    if (n < size_) size_ = n;
    clampMarks();
}

void sXPByteBuffer::dropTail(int n) {
    if (n < 1) return;
    size_ = n >= size_ ? 0 : size_ - n;
    clampMarks();
}

// Cuts the marked region out and closes the gap; capacity stays the same unless nothing is left,
// when the block is freed.
ereturnvalue sXPByteBuffer::compact() {
    if (isEmpty()) return rvEmpty;
    if (end_ <= start_ || end_ < 1) return rvEmpty;
    if (end_ > size_ || start_ < 0) return rvInvalidInput;
    if (end_ == size_) {
        if (start_ == 0) {
            clear();
        } else {
            // The region reaches the end of the content, so nothing has to move: size 10 with
            // marks 4 and 10 becomes size 4 with marks 0 and 4.
            size_ = end_ = start_;
            start_ = 0;
        }
        return rvOK;
    }
    // With size 10 and marks 2 and 6, bytes 6 to 9 move to 2 to 5; size becomes 6 and the marks
    // enclose everything that remains.
    std::memmove(data_ + start_, data_ + end_, static_cast<std::size_t>(size_ - end_));
    size_ -= end_ - start_;
    end_ = size_;
    start_ = 0;
    return rvOK;
}

ereturnvalue sXPByteBuffer::stripTrailingNul() {
    // The caller's marks are replaced by the whole content even when there is no NUL to strip. At
    // most one NUL goes per call.
    setMarks(0, size_);
    ereturnvalue result = rvEmpty;
    if (!isEmpty() && size_ >= 1 && data_[size_ - 1] == 0) {
        dropTail(1);
        result = rvOK;
    }
    setMarks(0, size_);
    return result;
}

namespace {

// The marked region held to the content, so no operation on it leaves the block.
struct sRegion {
    int begin;
    int end;
    bool empty() const { return end <= begin; }
};

sRegion boundedRegion(int start, int end, int size) {
    // Works on copies of the marks, unlike clampMarks, so const methods can use it: start -3, end
    // 20 and size 12 give 0 to 12.
    return {std::max(start, 0), std::min(end, size)};
}

}  // namespace

// A positive n replaces this buffer's end mark as the limit; other stays limited by its own marks.
// The loop follows this buffer's bytes, so "ab" against "abc" gives 0, while "abc" against "ab"
// gives 1.
int sXPByteBuffer::compare(const sXPByteBuffer& other, int n) const {
    if (other.isEmpty()) return isEmpty() ? 0 : 1;
    if (isEmpty()) return -1;
    int mine = std::max(start_, 0);
    std::int64_t stop = n > 0 ? static_cast<std::int64_t>(mine) + n : end_;
    int limit = static_cast<int>(std::min<std::int64_t>(stop, size_));
    sRegion theirs = boundedRegion(other.start_, other.end_, other.size_);
    int at = theirs.begin;
    for (int i = mine; i < limit; ++i, ++at) {
        if (at >= theirs.end) return 1;
        // Bytes compare as signed values, so 0x80 sorts before 0x00.
        auto a = static_cast<signed char>(data_[i]);
        auto b = static_cast<signed char>(other.data_[at]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

ereturnvalue sXPByteBuffer::checkText(int mode) const {
    sRegion region = boundedRegion(start_, end_, size_);
    if (isEmpty() || region.empty()) return rvEmpty;
    // Mode 0 refuses every byte below 32, mode 1 lets tab, LF and CR pass, and any other mode
    // accepts a non-empty region unread.
    if (mode != 0 && mode != 1) return rvOK;
    for (int i = region.begin; i < region.end; ++i) {
        auto byte = static_cast<unsigned char>(data_[i]);
        if (byte >= 32) continue;
        if (mode == 1 && (byte == 9 || byte == 10 || byte == 13)) continue;
        return rvInvalidInput;
    }
    return rvOK;
}

// Converts the whole content, embedded NULs included, regardless of the marks.
ereturnvalue sXPByteBuffer::toString(std::string& out) const {
    if (isEmpty()) {
        out.clear();
        return rvEmpty;
    }
    out.assign(data_, static_cast<std::size_t>(size_));
    return rvOK;
}

ereturnvalue sXPByteBuffer::scramble(bool /*direction: the transform is its own inverse*/) {
    sRegion region = boundedRegion(start_, end_, size_);
    if (isEmpty() || region.empty()) return rvEmpty;
    // The key starts afresh on each call and depends only on the distance from the region's start,
    // so undoing needs the same start mark. The first key byte is 0x5A + 0x3D = 0x97, XORed with
    // 0xA7 to 0x30: 0x41 becomes 0x71, and a second pass restores 0x41.
    std::uint8_t running = kScrambleInitial;
    for (int i = region.begin; i < region.end; ++i) {
        running = static_cast<std::uint8_t>(running + kScrambleStep);
        data_[i] = static_cast<char>(static_cast<std::uint8_t>(data_[i]) ^ running ^ kScrambleXor);
    }
    return rvOK;
}

// Size is set only at the end and both marks stay 0, so the caller must set them before using the
// marked region or appending behind the content.
ereturnvalue sXPByteBuffer::loadFile(const std::string& path, int sizeHint) {
    clear();
    if (path.empty()) return rvDataError;
    sOSFile file;
    if (file.openRead(path) != eOSFileOpen::opened) return rvFileError;

    std::int64_t total = 0;
    std::int64_t chunk = kFirstChunk;
    int doublings = 0;
    // The hint sizes the first read only. A file of exactly that length needs one more read, which
    // returns 0 and ends the loop.
    std::int64_t request = sizeHint >= 1 ? sizeHint : chunk;
    for (;;) {
        request = std::min(request, kMaxSize - total);
        if (request == 0) {
            // The block is at its largest: anything more in the file cannot fit.
            char probe;
            long long more = file.read(&probe, 1);
            if (more == 0) break;
            clear();
            return more < 0 ? rvFileError : rvMemAlloc;
        }
        if (resize(static_cast<int>(total + request)) != rvOK) {
            clear();
            return rvMemAlloc;
        }
        long long got = file.read(data_ + total, static_cast<std::size_t>(request));
        if (got < 0) {
            clear();
            return rvFileError;
        }
        total += got;
        // A short read is taken as the end of the file. Without a hint, 20000 bytes arrive as a
        // full 8192 and then 11808 of the 16384 asked for.
        if (got < request) break;
        if (doublings < kChunkDoublings) {
            chunk *= 2;
            ++doublings;
        }
        request = chunk;
    }
    // An empty file loads successfully and leaves no block.
    if (total == 0) {
        clear();
        return rvOK;
    }
    // Gives back the unused rest of the last chunk.
    if (resize(static_cast<int>(total)) != rvOK) {
        clear();
        return rvMemAlloc;
    }
    size_ = static_cast<int>(total);
    return rvOK;
}

ereturnvalue sXPByteBuffer::saveFile(const std::string& path, bool append) const {
    if (path.empty()) throw rvDataError;
    sOSFile file;
    eOSFileOpen opened = append ? file.openAppend(path) : file.openWrite(path);
    if (opened != eOSFileOpen::opened) return rvFileError;
    if (!isEmpty() && size_ > 0 && !file.writeAll(data_, static_cast<std::size_t>(size_))) return rvFileError;
    // A failure that shows up only on closing is still reported to the caller.
    return file.close() ? rvOK : rvFileError;
}

// Reached through the virtual call when content is assigned or loaded, so the cursor never carries
// over from the replaced content.
void sXPReadBuffer::clear() {
    sXPByteBuffer::clear();
    cursor_ = 0;
}

int sXPReadBuffer::read(char* destination, int n, bool dropCR) {
    if (cursor_ < 0) cursor_ = 0;
    if (isEmpty() || cursor_ >= size()) return 0;
    // Limits n to what is left, adding in 64 bits because the cursor plus a large n could overflow
    // an int.
    if (static_cast<std::int64_t>(cursor_) + n >= size()) n = size() - cursor_;
    if (n < 1) return n;
    const char* source = data() + cursor_;
    int copied = n;
    if (!dropCR) {
        std::memcpy(destination, source, static_cast<std::size_t>(n));
    } else {
        copied = 0;
        for (int i = 0; i < n; ++i)
            if (source[i] != '\r') destination[copied++] = source[i];
    }
    // Moves by bytes consumed, not copied: reading 4 bytes of "a\r\nb" without CRs copies 3 and
    // advances 4. A stretch of CRs alone returns 0 before the end is reached.
    cursor_ += n;
    return copied;
}
