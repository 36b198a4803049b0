#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/script_value.h"

// The kinds of the interpreter's decoded instructions. An instruction of the
// image keeps its opcode as its kind; the rest name what the image cannot say
// in one byte. Every kind indexes the execute loop's table of handlers.
namespace scriptcode {
// An opcode the table does not list, or a variable slot below 1.
inline constexpr std::uint8_t kCorrupt = 0;
// An operand that does not lie wholly before the end of the code.
inline constexpr std::uint8_t kCutOperand = 10;
// Not an instruction: execution goes on at another decoded one.
inline constexpr std::uint8_t kLink = 11;
inline constexpr std::uint8_t kEnd = 12;
// Runs of instructions taken at once (the loop falls back to the first of them
// whenever a check falls due inside the run or a value is unusual):
// the argument count, the call, the callee's mode pushes and its entry;
inline constexpr std::uint8_t kCallEnter = 160;
// a local variable and the return;
inline constexpr std::uint8_t kLocalReturn = 161;
// a variable, an int constant and one of kFusedOperators (8 kinds each);
inline constexpr std::uint8_t kLocalOperator = 162;
inline constexpr std::uint8_t kGlobalOperator = 170;
// a variable, an int constant, a comparison and a jump if false (6 kinds each).
inline constexpr std::uint8_t kLocalCompareJump = 178;
inline constexpr std::uint8_t kGlobalCompareJump = 184;
// an addition and the return (the sum of two ints handed back);
inline constexpr std::uint8_t kAddReturn = 190;
// a local variable, an int constant, an addition or a subtraction, and a call
// with that one argument whose callee enters as kCallEnter does (2 kinds).
inline constexpr std::uint8_t kLocalArgumentCall = 191;
// a local variable, an int constant, a comparison, a jump if false and then a
// local variable and the return (6 kinds).
inline constexpr std::uint8_t kLocalCompareReturn = 193;
// two operands, each a text constant or a variable, and their concatenation
// (the concatenation's operand and aux say where each comes from: kFromText,
// kFromLocal or kFromGlobal);
inline constexpr std::uint8_t kConcatOperands = 199;
// a variable as the index and the store of the value on top into an element of
// a local or a global (2 kinds; the store's aux says where the index comes from);
inline constexpr std::uint8_t kIndexedStore = 200;
// a variable, an int constant, an addition or a subtraction and the store back
// into the same variable, then in the store's aux the target of the jump that
// follows (taken with the run) or kNoJump (4 kinds: local add, local sub,
// global add, global sub).
inline constexpr std::uint8_t kVariableStep = 202;
inline constexpr std::int32_t kNoJump = -1;
enum : std::int32_t { kFromText = 0, kFromLocal = 1, kFromGlobal = 2 };

// The operators taken with a variable and a constant, in the order of the
// kinds above; the first six are the comparisons, the last two the operators
// of kLocalArgumentCall.
inline constexpr std::uint8_t kFusedOperators[] = {64, 65, 66, 67, 68, 69, 80, 81};
inline constexpr int kFusedOperatorCount = 8;
inline constexpr int kFusedComparisonCount = 6;
// The instructions of a kLocalArgumentCall run before the callee's entry.
inline constexpr int kArgumentCallLength = 5;
}  // namespace scriptcode

// One decoded instruction: its handler in the execute loop, its int operand
// and a second word (a jump's or call's target index, a text's or a number's
// index, a constant of a fused run).
struct sScriptCodeOp {
    const void* handler = nullptr;
    std::int32_t operand = 0;
    std::int32_t aux = 0;
};

// An image decoded once into instructions with their operands read, jump and
// call targets resolved to instruction indexes and common runs fused, so the
// loop never reads the image again. The image itself is not changed.
//
// Every position of the image at which execution can start is decoded the way
// a reader of the bytes would decode it: the code from position 0 on, and from
// every jump or call target (or start position) that falls inside another
// instruction a stream of its own, ending in a link where it meets decoded
// code. Memory is charged to the run's budget.
class sScriptInterpreterCode {
public:
    // A target before the start of the code.
    static constexpr std::int32_t kBeforeStart = -1;

    sScriptInterpreterCode() = default;
    ~sScriptInterpreterCode() { clear(); }
    sScriptInterpreterCode(const sScriptInterpreterCode&) = delete;
    sScriptInterpreterCode& operator=(const sScriptInterpreterCode&) = delete;

    // Decodes the code (end bytes) anew. Throws rvMemAlloc (then empty).
    void build(const unsigned char* code, std::int32_t end);
    void clear() noexcept;
    bool builtFor(const unsigned char* code, std::int32_t end) const noexcept
    {
        return built_ && code == code_ && end == end_;
    }

    // The instruction that starts at a position (clamped to 0..end), decoded
    // first when none does yet.
    std::int32_t indexAt(std::int32_t position);
    // The position of an instruction; the end for an index that is none.
    std::int32_t positionOf(std::int32_t index) const noexcept;
    // Fills in the handler of every instruction decoded since the last call.
    void thread(const void* const* handlers) noexcept;

    sScriptCodeOp* ops() noexcept { return ops_.data(); }
    const sScriptValue* texts() const noexcept { return texts_.data(); }
    const double* numbers() const noexcept { return numbers_.data(); }

private:
    void decodeFrom(std::int32_t position);
    void decodeStream(std::int32_t position, std::vector<std::int32_t>& targets);
    void decodeAt(std::int32_t& position, std::vector<std::int32_t>& targets);
    std::int32_t append(std::uint8_t code, std::int32_t position);
    void finish(std::size_t first);
    std::uint8_t fusedKind(std::size_t index);
    std::int32_t operandSource(std::size_t index) const noexcept;
    bool callEnterFits(std::size_t index);
    void charge(std::int64_t bytes);

    std::vector<sScriptCodeOp> ops_;
    // Per instruction: what it is in the image (an opcode or one of kCorrupt,
    // kCutOperand, kLink, kEnd), the kind that picks its handler, its position.
    std::vector<std::uint8_t> codes_;
    std::vector<std::uint8_t> kinds_;
    std::vector<std::int32_t> positions_;
    // Per position 0..end: the instruction that starts there, or -1.
    std::vector<std::int32_t> indexOf_;
    std::vector<sScriptValue> texts_;
    std::vector<double> numbers_;
    std::size_t threaded_ = 0;
    const unsigned char* code_ = nullptr;
    std::int32_t end_ = 0;
    bool built_ = false;
    std::int64_t charged_ = 0;
};
