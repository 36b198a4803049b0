#include "script/interpreter_code.h"

#include <algorithm>
#include <cstring>

#include "script/bytecode.h"
#include "script/memory_budget.h"

namespace {

using namespace scriptcode;

// Bytes one decoded instruction costs in the per-instruction lists.
constexpr std::int64_t kBytesPerOp =
    sizeof(sScriptCodeOp) + 2 * sizeof(std::uint8_t) + sizeof(std::int32_t);
// Arguments of a call taken at once with its entry, at most.
constexpr std::int32_t kMaxFusedArguments = 255;

// The opcodes the loop carries out; every other byte is corrupt code.
constexpr bool isExecutable(std::uint8_t opcode)
{
    return (opcode >= OP_UNIT_SKIP && opcode <= OP_LINE) || opcode == OP_JUMP_FALSE || opcode == OP_JUMP_TRUE ||
           (opcode >= OP_POP && opcode <= OP_PUSH_FLOAT) || opcode == OP_AND || opcode == OP_OR ||
           opcode == OP_NOT || (opcode >= OP_LT && opcode <= OP_EQ) || (opcode >= OP_ADD && opcode <= OP_MOD) ||
           opcode == OP_CONCAT || opcode == OP_LABEL_NAME;
}

constexpr bool hasTarget(std::uint8_t code)
{
    return code == OP_JUMP || code == OP_CALL || code == OP_JUMP_FALSE || code == OP_JUMP_TRUE;
}

// The place of an operator in kFusedOperators, or -1.
int fusedOperatorIndex(std::uint8_t code)
{
    for (int i = 0; i < kFusedOperatorCount; ++i)
        if (kFusedOperators[i] == code)
            return i;
    return -1;
}

std::int32_t readInt(const unsigned char* bytes)
{
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void sScriptInterpreterCode::charge(std::int64_t bytes)
{
    if (scriptCharge(bytes))
        charged_ += bytes;
}

void sScriptInterpreterCode::clear() noexcept
{
    ops_ = {};
    codes_ = {};
    kinds_ = {};
    positions_ = {};
    indexOf_ = {};
    texts_ = {};
    numbers_ = {};
    threaded_ = 0;
    code_ = nullptr;
    end_ = 0;
    built_ = false;
    if (charged_ > 0)
        scriptRelease(charged_);
    charged_ = 0;
}

void sScriptInterpreterCode::build(const unsigned char* code, std::int32_t end)
{
    clear();
    try {
        charge((static_cast<std::int64_t>(end) + 1) * static_cast<std::int64_t>(sizeof(std::int32_t)));
        indexOf_.assign(static_cast<std::size_t>(end) + 1, -1);
        code_ = code;
        end_ = end;
        built_ = true;
        decodeFrom(0);
    } catch (...) {
        clear();
        throw;
    }
}

std::int32_t sScriptInterpreterCode::indexAt(std::int32_t position)
{
    position = std::clamp(position, 0, end_);
    if (indexOf_[static_cast<std::size_t>(position)] < 0) {
        try {
            decodeFrom(position);
        } catch (...) {
            clear();  // never half-decoded code
            throw;
        }
    }
    return indexOf_[static_cast<std::size_t>(position)];
}

std::int32_t sScriptInterpreterCode::positionOf(std::int32_t index) const noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= positions_.size())
        return end_;
    return positions_[static_cast<std::size_t>(index)];
}

void sScriptInterpreterCode::thread(const void* const* handlers) noexcept
{
    for (; threaded_ < ops_.size(); ++threaded_)
        ops_[threaded_].handler = handlers[kinds_[threaded_]];
}

// Decodes a stream from the position and one from every target it reaches
// that no decoded instruction starts at, then resolves and fuses them.
void sScriptInterpreterCode::decodeFrom(std::int32_t position)
{
    std::size_t first = ops_.size();
    std::vector<std::int32_t> targets{position};
    while (!targets.empty()) {
        std::int32_t start = targets.back();
        targets.pop_back();
        if (indexOf_[static_cast<std::size_t>(start)] < 0)
            decodeStream(start, targets);
    }
    finish(first);
}

void sScriptInterpreterCode::decodeStream(std::int32_t position, std::vector<std::int32_t>& targets)
{
    for (;;) {
        std::int32_t known = indexOf_[static_cast<std::size_t>(position)];
        if (known >= 0) {
            ops_[static_cast<std::size_t>(append(kLink, position))].aux = known;
            return;
        }
        if (position >= end_) {
            indexOf_[static_cast<std::size_t>(end_)] = append(kEnd, end_);
            return;
        }
        decodeAt(position, targets);
    }
}

// One instruction, read as the image's reader reads it; the position moves
// past it (to the end for an operand that is cut off).
void sScriptInterpreterCode::decodeAt(std::int32_t& position, std::vector<std::int32_t>& targets)
{
    const std::int32_t at = position;
    const std::uint8_t opcode = code_[at];
    std::int32_t index = append(isExecutable(opcode) ? opcode : kCorrupt, at);
    indexOf_[static_cast<std::size_t>(at)] = index;
    const auto i = static_cast<std::size_t>(index);
    std::int32_t next = at + 1;
    const std::int32_t left = end_ - next;
    auto cut = [&] {
        codes_[i] = kinds_[i] = kCutOperand;
        position = end_;
    };
    if (!opcodeHasOperand(opcode)) {
        position = next;
        return;
    }
    switch (opcodeOperandKind(opcode)) {
    case OPERAND_STRING: {
        const void* nul = std::memchr(code_ + next, 0, static_cast<std::size_t>(left));
        if (!nul)
            return cut();
        auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (code_ + next));
        if (opcode != OP_LABEL_NAME) {
            if (texts_.size() == texts_.capacity())
                charge(static_cast<std::int64_t>(std::max<std::size_t>(texts_.capacity(), 8) * sizeof(sScriptValue)));
            ops_[i].aux = static_cast<std::int32_t>(texts_.size());
            texts_.emplace_back().setText(
                std::string_view(reinterpret_cast<const char*>(code_ + next), length));
        }
        position = next + static_cast<std::int32_t>(length) + 1;
        return;
    }
    case OPERAND_DOUBLE: {
        if (left < 8)
            return cut();
        double number;
        std::memcpy(&number, code_ + next, 8);
        if (numbers_.size() == numbers_.capacity())
            charge(static_cast<std::int64_t>(std::max<std::size_t>(numbers_.capacity(), 8) * sizeof(double)));
        ops_[i].aux = static_cast<std::int32_t>(numbers_.size());
        numbers_.push_back(number);
        position = next + 8;
        return;
    }
    case OPERAND_INT: break;
    }
    if (left < 4)
        return cut();
    std::int32_t value = readInt(code_ + next);
    position = next + 4;
    if (hasTarget(opcode)) {
        // Targets in 64 bits: before the start is an error, past the end the end.
        std::int64_t target = static_cast<std::int64_t>(position) + value;
        if (target < 0) {
            value = kBeforeStart;
        } else {
            value = static_cast<std::int32_t>(std::min<std::int64_t>(target, end_));
            targets.push_back(value);
        }
    } else if (opcode >= OP_STORE_LOCAL && opcode <= OP_LOAD_GLOBAL_ELEMENT && value < 1) {
        kinds_[i] = kCorrupt;  // the compiler never writes such a slot
    }
    ops_[i].operand = value;
}

std::int32_t sScriptInterpreterCode::append(std::uint8_t code, std::int32_t position)
{
    if (ops_.size() == ops_.capacity()) {
        std::size_t grown = std::max<std::size_t>(ops_.capacity() * 2, 64);
        charge(static_cast<std::int64_t>(grown - ops_.capacity()) * kBytesPerOp);
        ops_.reserve(grown);
        codes_.reserve(grown);
        kinds_.reserve(grown);
        positions_.reserve(grown);
    }
    ops_.emplace_back();
    codes_.push_back(code);
    kinds_.push_back(code);
    positions_.push_back(position);
    return static_cast<std::int32_t>(ops_.size() - 1);
}

// Resolves the targets of the instructions from first on and picks their kinds.
void sScriptInterpreterCode::finish(std::size_t first)
{
    for (std::size_t i = first; i < ops_.size(); ++i) {
        if (hasTarget(codes_[i])) {
            std::int32_t target = ops_[i].operand;
            ops_[i].aux = target == kBeforeStart ? kBeforeStart : indexOf_[static_cast<std::size_t>(target)];
        }
    }
    for (std::size_t i = first; i < ops_.size(); ++i)
        kinds_[i] = fusedKind(i);
}

// The kind of the instruction at index: a fused run that starts there when
// the instructions after it (in the same stream) make one, else its own.
std::uint8_t sScriptInterpreterCode::fusedKind(std::size_t index)
{
    const std::uint8_t kind = kinds_[index];
    const std::uint8_t next = codes_[index + 1 < codes_.size() ? index + 1 : index];
    // A real first operand is never the last of its stream, nor is a real
    // second one, so index + 2 exists when both are.
    const std::int32_t first = operandSource(index);
    if (first >= 0 && index + 1 < codes_.size()) {
        const std::int32_t second = operandSource(index + 1);
        if (second >= 0 && codes_[index + 2] == OP_CONCAT) {
            ops_[index + 2].operand = first;
            ops_[index + 2].aux = second;
            return kConcatOperands;
        }
    }
    if ((first == kFromLocal || first == kFromGlobal) &&
        (next == OP_STORE_LOCAL_ELEMENT || next == OP_STORE_GLOBAL_ELEMENT) && kinds_[index + 1] == next) {
        ops_[index + 1].aux = first;
        return static_cast<std::uint8_t>(kIndexedStore + (next == OP_STORE_GLOBAL_ELEMENT));
    }
    if (kind == OP_PUSH_INT && next == OP_CALL && callEnterFits(index))
        return kCallEnter;
    if (kind == OP_ADD && next == OP_RETURN)
        return kAddReturn;
    if (kind != OP_LOAD_LOCAL && kind != OP_LOAD_GLOBAL)
        return kind;
    const bool local = kind == OP_LOAD_LOCAL;
    if (next == OP_RETURN)
        return local ? kLocalReturn : kind;
    if (next != OP_PUSH_INT)
        return kind;
    // A real instruction is never the last of its stream, so index + 3 exists.
    int op = fusedOperatorIndex(codes_[index + 2]);
    if (op < 0)
        return kind;
    ops_[index].aux = ops_[index + 1].operand;
    if (op >= kFusedComparisonCount && codes_[index + 3] == (local ? OP_STORE_LOCAL : OP_STORE_GLOBAL) &&
        ops_[index + 3].operand == ops_[index].operand) {
        // The store is real, so the instruction after it exists.
        const bool jump = codes_[index + 4] == OP_JUMP && ops_[index + 4].aux >= 0;
        ops_[index + 3].aux = jump ? ops_[index + 4].aux : kNoJump;
        return static_cast<std::uint8_t>(kVariableStep + (local ? 0 : 2) + op - kFusedComparisonCount);
    }
    // The argument count 1 that follows a real instruction is one too, so the
    // call after it exists.
    if (local && op >= kFusedComparisonCount && codes_[index + 3] == OP_PUSH_INT && ops_[index + 3].operand == 1 &&
        codes_[index + 4] == OP_CALL && callEnterFits(index + 3)) {
        // Where the caller goes on, in the constant's second word (no step reads it).
        ops_[index + 1].aux = static_cast<std::int32_t>(index) + kArgumentCallLength;
        return static_cast<std::uint8_t>(kLocalArgumentCall + op - kFusedComparisonCount);
    }
    if (op < kFusedComparisonCount && codes_[index + 3] == OP_JUMP_FALSE) {
        // The jump is real, so the instruction after it exists; so does the
        // one after a real load.
        if (local && codes_[index + 4] == OP_LOAD_LOCAL && codes_[index + 5] == OP_RETURN)
            return static_cast<std::uint8_t>(kLocalCompareReturn + op);
        return static_cast<std::uint8_t>((local ? kLocalCompareJump : kGlobalCompareJump) + op);
    }
    return static_cast<std::uint8_t>((local ? kLocalOperator : kGlobalOperator) + op);
}

// Where the instruction at index takes an operand of a concatenation from
// (kFromText, kFromLocal or kFromGlobal), or -1 when it pushes no such operand.
std::int32_t sScriptInterpreterCode::operandSource(std::size_t index) const noexcept
{
    switch (kinds_[index]) {
    case OP_PUSH_STRING:
    case OP_PUSH_STRING_ALT: return kFromText;
    case OP_LOAD_LOCAL: return kFromLocal;
    case OP_LOAD_GLOBAL: return kFromGlobal;
    default: return -1;
    }
}

// A call with n arguments whose target pushes n by-value modes and enters
// with n parameters: the run then ends after the entry (aux).
bool sScriptInterpreterCode::callEnterFits(std::size_t index)
{
    const std::int32_t n = ops_[index].operand;
    const std::int32_t target = ops_[index + 1].aux;
    if (n < 0 || n > kMaxFusedArguments || target < 0)
        return false;
    auto t = static_cast<std::size_t>(target);
    for (std::int32_t k = 0; k < n; ++k, ++t)
        if (codes_[t] != OP_PUSH_INT || ops_[t].operand != 0)
            return false;
    if (codes_[t] != OP_ENTER || ops_[t].operand != n)
        return false;
    ops_[index].aux = static_cast<std::int32_t>(t + 1);
    return true;
}
