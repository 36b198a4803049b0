#include "script/script_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/result_codes.h"
#include "script/memory_budget.h"

sScriptTextBlock* sScriptTextBlock::create(std::string_view bytes, std::int64_t capacity) {
    auto length = static_cast<std::int64_t>(bytes.size());
    if (capacity < length) capacity = length;
    if (length > kMaxLength) throw rvMemAlloc;
    if (capacity > kMaxLength) capacity = kMaxLength;
    std::int64_t size = blockBytes(capacity);
    bool charged = scriptCharge(size);
    void* memory = std::malloc(static_cast<std::size_t>(size));
    if (!memory) {
        if (charged) scriptRelease(size);
        throw rvMemAlloc;
    }
    auto* block = new (memory)
        sScriptTextBlock(static_cast<std::int32_t>(length), static_cast<std::int32_t>(capacity), charged);
    if (length > 0) std::memcpy(block->bytes(), bytes.data(), bytes.size());
    block->bytes()[length] = '\0';
    return block;
}

sScriptTextBlock* sScriptTextBlock::concatenation(std::string_view head, std::string_view tail) {
    auto length = static_cast<std::int64_t>(head.size()) + static_cast<std::int64_t>(tail.size());
    if (length > kMaxLength) throw rvMemAlloc;
    sScriptTextBlock* block = create(head, length);
    block->appendInPlace(tail);
    return block;
}

void sScriptTextBlock::appendInPlace(std::string_view more) noexcept {
    std::memmove(bytes() + length_, more.data(), more.size());
    length_ += static_cast<std::int32_t>(more.size());
    bytes()[length_] = '\0';
}

void sScriptTextBlock::destroy(sScriptTextBlock* block) noexcept {
    if (block->capacity_ & kChargedBit) scriptRelease(blockBytes(block->capacity()));
    block->~sScriptTextBlock();
    std::free(block);
}
