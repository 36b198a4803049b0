#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "script/bytecode.h"

// A read cursor over a bytecode image. Every read and skip of an opcode or an
// operand checks that it lies wholly before the end and otherwise returns false
// and moves nothing, whatever the image holds; positions are checked in 64 bits.
// The cursor only views the code: it is valid while the code is unchanged.
class sScriptCodeCursor {
public:
    // Position 0 over code of size bytes; false (end 0) when there is none.
    bool rewind(const char* code, int size) noexcept
    {
        position_ = 0;
        code_ = size > 0 ? reinterpret_cast<const unsigned char*>(code) : nullptr;
        end_ = code_ ? size : 0;
        return end_ > 0;
    }
    // Position n; true when n lies before the end.
    bool seek(std::int64_t n) noexcept
    {
        position_ = clampPosition(n);
        return n >= 0 && n < end_;
    }
    // Position + n; true when the new position lies before the end.
    bool skip(std::int64_t n) noexcept { return seek(static_cast<std::int64_t>(position_) + n); }

    std::int32_t position() const noexcept { return position_; }
    std::int32_t end() const noexcept { return end_; }
    bool atEnd() const noexcept { return position_ >= end_; }
    const unsigned char* code() const noexcept { return code_; }

    bool readOpcode(std::uint8_t& opcode, int& operandCount, escriptoperandkind& kind) noexcept
    {
        if (!fits(1)) return false;
        opcode = code_[position_++];
        operandCount = opcodeHasOperand(opcode);
        kind = opcodeOperandKind(opcode);
        return true;
    }
    bool readInstruction(std::int32_t& at, std::uint8_t& opcode, int& operandCount, escriptoperandkind& kind,
                         bool& isJump) noexcept
    {
        std::int32_t start = position_;
        if (!readOpcode(opcode, operandCount, kind)) return false;
        at = start;
        isJump = isJumpOpcode(opcode);
        return true;
    }
    // The opcode and its operand; nothing moves when the operand is cut off.
    bool skipInstruction() noexcept
    {
        if (!fits(1)) return false;
        std::uint8_t opcode = code_[position_];
        std::int64_t size = 1 + operandFixedSize(opcode);
        if (opcodeHasOperand(opcode) && opcodeOperandKind(opcode) == OPERAND_STRING) {
            std::int64_t length = stringLength(position_ + 1);
            if (length < 0) return false;
            size = 1 + length + 1;
        }
        if (!fits(size)) return false;
        position_ += static_cast<std::int32_t>(size);
        return true;
    }

    bool readU32(std::uint32_t& value) noexcept
    {
        if (!fits(4)) return false;
        value = static_cast<std::uint32_t>(code_[position_]) | static_cast<std::uint32_t>(code_[position_ + 1]) << 8 |
                static_cast<std::uint32_t>(code_[position_ + 2]) << 16 |
                static_cast<std::uint32_t>(code_[position_ + 3]) << 24;
        position_ += 4;
        return true;
    }
    bool readU32(std::int32_t& value) noexcept
    {
        std::uint32_t word = 0;
        if (!readU32(word)) return false;
        value = static_cast<std::int32_t>(word);
        return true;
    }
    bool skipU32() noexcept { return advance(4); }
    bool readDouble(double& value) noexcept
    {
        if (!fits(8)) return false;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | code_[position_ + i];
        std::memcpy(&value, &bits, sizeof value);
        position_ += 8;
        return true;
    }
    bool skipDouble() noexcept { return advance(8); }
    // The NUL-terminated string at the cursor, viewed in the image itself.
    bool readString(std::string_view& text) noexcept
    {
        std::int64_t length = stringLength(position_);
        if (length < 0) return false;
        text = std::string_view(reinterpret_cast<const char*>(code_ + position_), static_cast<std::size_t>(length));
        position_ += static_cast<std::int32_t>(length + 1);
        return true;
    }
    bool skipString() noexcept
    {
        std::string_view text;
        return readString(text);
    }
    // Back over the int operand just read, for back-patching; false when no
    // whole operand lies before the cursor.
    bool stepBackU32() noexcept
    {
        if (position_ < 4) return false;
        position_ -= 4;
        return true;
    }

private:
    bool fits(std::int64_t n) const noexcept
    {
        return position_ >= 0 && static_cast<std::int64_t>(position_) + n <= end_;
    }
    bool advance(std::int64_t n) noexcept
    {
        if (!fits(n)) return false;
        position_ += static_cast<std::int32_t>(n);
        return true;
    }
    // Length of the string at `from` up to its NUL; -1 when no NUL comes before the end.
    std::int64_t stringLength(std::int64_t from) const noexcept
    {
        if (from < 0 || from >= end_) return -1;
        const void* nul = std::memchr(code_ + from, 0, static_cast<std::size_t>(end_ - from));
        return nul ? static_cast<const unsigned char*>(nul) - (code_ + from) : -1;
    }
    static std::int32_t clampPosition(std::int64_t n) noexcept
    {
        if (n < INT32_MIN) return INT32_MIN;
        if (n > INT32_MAX) return INT32_MAX;
        return static_cast<std::int32_t>(n);
    }

    const unsigned char* code_ = nullptr;
    std::int32_t position_ = 0;
    std::int32_t end_ = 0;
};
