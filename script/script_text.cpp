/*
 * Creates, extends and frees text blocks. Both creating functions get a charged block with its
 * header from allocate, then write the bytes and the closing NUL; destroy reverses this from the
 * capacity and the charged bit alone.
 */
#include "script/script_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/result_codes.h"
#include "script/memory_budget.h"
#include "script/text_block_pool.h"

sScriptTextBlock* sScriptTextBlock::create(std::string_view bytes, std::int64_t capacity) {
    auto length = static_cast<std::int64_t>(bytes.size());
    // The limit lies below 2^31, so lengths fit the 32-bit fields and the capacity's top bit stays
    // free for the charged bit.
    if (length > kMaxLength) throw rvMemAlloc;
    sScriptTextBlock* block = allocate(length, capacity);
    if (length > 0) std::memcpy(block->bytes(), bytes.data(), bytes.size());
    block->bytes()[length] = '\0';
    return block;
}

sScriptTextBlock* sScriptTextBlock::concatenation(std::string_view head, std::string_view tail) {
    auto length = static_cast<std::int64_t>(head.size()) + static_cast<std::int64_t>(tail.size());
    if (length > kMaxLength) throw rvMemAlloc;
    sScriptTextBlock* block = allocate(length, length);
    if (!head.empty()) std::memcpy(block->bytes(), head.data(), head.size());
    if (!tail.empty()) std::memcpy(block->bytes() + head.size(), tail.data(), tail.size());
    block->bytes()[length] = '\0';
    return block;
}

// A block of length bytes (not yet written) with room for capacity, charged.
sScriptTextBlock* sScriptTextBlock::allocate(std::int64_t length, std::int64_t capacity) {
    // A capacity of 0 with 10 bytes becomes 10, and the block takes 12 + 10 + 1 = 23 bytes.
    if (capacity < length) capacity = length;
    if (capacity > kMaxLength) capacity = kMaxLength;
    std::int64_t size = blockBytes(capacity);
    bool charged = scriptCharge(size);
    void* memory = takeTextMemory(static_cast<std::size_t>(size));
    if (!memory) {
        if (charged) scriptRelease(size);
        throw rvMemAlloc;
    }
    return new (memory)
        sScriptTextBlock(static_cast<std::int32_t>(length), static_cast<std::int32_t>(capacity), charged);
}

void sScriptTextBlock::appendInPlace(std::string_view more) noexcept {
    // Unlike memcpy, memmove also allows more to be a part of this block's own text.
    std::memmove(bytes() + length_, more.data(), more.size());
    length_ += static_cast<std::int32_t>(more.size());
    bytes()[length_] = '\0';
}

void sScriptTextBlock::destroy(sScriptTextBlock* block) noexcept {
    // The size and the charged bit are read while the block still lives, and the size equals the
    // one allocate charged.
    const std::int64_t size = blockBytes(block->capacity());
    if (block->capacity_ & kChargedBit) scriptRelease(size);
    block->~sScriptTextBlock();
    giveTextMemory(block, static_cast<std::size_t>(size));
}
