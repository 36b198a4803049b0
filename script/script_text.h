#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

// The storage of a script text: one heap block of a small header and the bytes,
// shared by every value that holds the same text (copy-on-write). A block that
// more than one value holds is never changed; the one that changes a shared
// text gets a block of its own. The count is atomic because a shared block
// (a constant of a program kept for reuse) can be reached from several threads.
// The bytes are followed by a NUL, which is not part of the text.
class sScriptTextBlock {
public:
    // Maximum length of one text; longer ones fail with rvMemAlloc.
    static constexpr std::int64_t kMaxLength = 0x7FFFFF00;

    // A block holding bytes, with room for at least capacity bytes (never less
    // than the length). Charged to the budget in force; throws rvMemAlloc.
    static sScriptTextBlock* create(std::string_view bytes, std::int64_t capacity = 0);
    // A block holding head followed by tail, at exactly their joint length.
    static sScriptTextBlock* concatenation(std::string_view head, std::string_view tail);

    void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        // The sole holder needs no atomic step: nobody else can add a holder.
        if (refs_.load(std::memory_order_acquire) == 1 || refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(this);
    }
    bool isShared() const noexcept { return refs_.load(std::memory_order_acquire) != 1; }

    std::string_view view() const noexcept { return {bytes(), static_cast<std::size_t>(length_)}; }
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    std::int32_t length() const noexcept { return length_; }
    std::int32_t capacity() const noexcept { return static_cast<std::int32_t>(capacity_ & ~kChargedBit); }

    // Appends in place; only for a block that is not shared and has the room.
    void appendInPlace(std::string_view more) noexcept;
    // Makes the first length bytes, written in place within the capacity by a
    // holder that does not share the block, its text.
    void setWrittenLength(std::int32_t length) noexcept
    {
        length_ = length;
        bytes()[length] = '\0';
    }

private:
    sScriptTextBlock(std::int32_t length, std::int32_t capacity, bool charged) noexcept
        : length_(length), capacity_(static_cast<std::uint32_t>(capacity) | (charged ? kChargedBit : 0u))
    {
    }
    static sScriptTextBlock* allocate(std::int64_t length, std::int64_t capacity);
    static void destroy(sScriptTextBlock* block) noexcept;
    static std::int64_t blockBytes(std::int64_t capacity) noexcept
    {
        return static_cast<std::int64_t>(sizeof(sScriptTextBlock)) + capacity + 1;
    }

    std::atomic<std::int32_t> refs_{1};
    std::int32_t length_;
    // The capacity, and in the top bit whether the block was charged to a
    // budget: a twelve-byte header lets a short text fit a 32-byte heap chunk.
    static constexpr std::uint32_t kChargedBit = 0x80000000u;
    std::uint32_t capacity_;
};

static_assert(sizeof(sScriptTextBlock) == 12, "a text block's header is three words");

// The part of a text before its first NUL byte: where the language's text
// comparisons and conversions stop.
inline std::string_view textUntilNul(std::string_view text) noexcept
{
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    return nul ? text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())) : text;
}
