#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The instruction set of a compiled script. An instruction is one opcode byte
// and at most one operand, whose presence and kind belong to the opcode and are
// never stored; multi-byte operands are little-endian. This is a file format:
// the values never change.
enum escriptopcode : std::uint8_t {
    OP_UNIT_SKIP = 1,
    OP_UNIT = 2,
    OP_JUMP = 3,
    OP_CALL = 4,
    OP_CALL_BUILTIN = 5,
    OP_ENTER = 6,
    OP_RETURN = 7,
    OP_EXIT = 8,
    OP_LINE = 9,
    OP_JUMP_FALSE = 16,
    OP_JUMP_TRUE = 17,
    OP_POP = 32,
    OP_STORE_LOCAL = 33,
    OP_LOAD_LOCAL = 34,
    OP_STORE_GLOBAL = 35,
    OP_LOAD_GLOBAL = 36,
    OP_STORE_LOCAL_ELEMENT = 37,
    OP_LOAD_LOCAL_ELEMENT = 38,
    OP_STORE_GLOBAL_ELEMENT = 39,
    OP_LOAD_GLOBAL_ELEMENT = 40,
    OP_PUSH_INT = 41,
    OP_PUSH_STRING_ALT = 42,
    OP_PUSH_STRING = 43,
    OP_PUSH_FLOAT = 44,
    OP_AND = 48,
    OP_OR = 49,
    OP_RESERVED_50 = 50,
    OP_NOT = 51,
    OP_LT = 64,
    OP_GT = 65,
    OP_LE = 66,
    OP_GE = 67,
    OP_NE = 68,
    OP_EQ = 69,
    OP_ADD = 80,
    OP_SUB = 81,
    OP_MUL = 82,
    OP_DIV = 83,
    OP_NEG = 84,
    OP_MOD = 85,
    OP_CONCAT = 96,
    OP_LABEL_NAME = 112,
    OP_INVALID = 255,
};

// The operand kinds: a 4-byte signed integer, a NUL-terminated string, an
// 8-byte IEEE-754 double.
enum escriptoperandkind : std::uint8_t {
    OPERAND_INT = 0,
    OPERAND_STRING = 1,
    OPERAND_DOUBLE = 2,
};

struct sScriptOpcodeInfo {
    escriptopcode opcode;
    std::string_view name;
    bool hasOperand;
    escriptoperandkind kind;  // OPERAND_INT for an opcode without operand
    bool isJump;              // relative operand: target = end of operand + operand
};

// Every named opcode. A byte value not listed has no operand.
inline constexpr sScriptOpcodeInfo kScriptOpcodes[] = {
    {OP_UNIT_SKIP, "OP_UNIT_SKIP", true, OPERAND_INT, false},
    {OP_UNIT, "OP_UNIT", true, OPERAND_INT, false},
    {OP_JUMP, "OP_JUMP", true, OPERAND_INT, true},
    {OP_CALL, "OP_CALL", true, OPERAND_INT, false},
    {OP_CALL_BUILTIN, "OP_CALL_BUILTIN", true, OPERAND_INT, false},
    {OP_ENTER, "OP_ENTER", true, OPERAND_INT, false},
    {OP_RETURN, "OP_RETURN", false, OPERAND_INT, false},
    {OP_EXIT, "OP_EXIT", false, OPERAND_INT, false},
    {OP_LINE, "OP_LINE", true, OPERAND_INT, false},
    {OP_JUMP_FALSE, "OP_JUMP_FALSE", true, OPERAND_INT, true},
    {OP_JUMP_TRUE, "OP_JUMP_TRUE", true, OPERAND_INT, true},
    {OP_POP, "OP_POP", false, OPERAND_INT, false},
    {OP_STORE_LOCAL, "OP_STORE_LOCAL", true, OPERAND_INT, false},
    {OP_LOAD_LOCAL, "OP_LOAD_LOCAL", true, OPERAND_INT, false},
    {OP_STORE_GLOBAL, "OP_STORE_GLOBAL", true, OPERAND_INT, false},
    {OP_LOAD_GLOBAL, "OP_LOAD_GLOBAL", true, OPERAND_INT, false},
    {OP_STORE_LOCAL_ELEMENT, "OP_STORE_LOCAL_ELEMENT", true, OPERAND_INT, false},
    {OP_LOAD_LOCAL_ELEMENT, "OP_LOAD_LOCAL_ELEMENT", true, OPERAND_INT, false},
    {OP_STORE_GLOBAL_ELEMENT, "OP_STORE_GLOBAL_ELEMENT", true, OPERAND_INT, false},
    {OP_LOAD_GLOBAL_ELEMENT, "OP_LOAD_GLOBAL_ELEMENT", true, OPERAND_INT, false},
    {OP_PUSH_INT, "OP_PUSH_INT", true, OPERAND_INT, false},
    {OP_PUSH_STRING_ALT, "OP_PUSH_STRING_ALT", true, OPERAND_STRING, false},
    {OP_PUSH_STRING, "OP_PUSH_STRING", true, OPERAND_STRING, false},
    {OP_PUSH_FLOAT, "OP_PUSH_FLOAT", true, OPERAND_DOUBLE, false},
    {OP_AND, "OP_AND", false, OPERAND_INT, false},
    {OP_OR, "OP_OR", false, OPERAND_INT, false},
    {OP_RESERVED_50, "OP_RESERVED_50", false, OPERAND_INT, false},
    {OP_NOT, "OP_NOT", false, OPERAND_INT, false},
    {OP_LT, "OP_LT", false, OPERAND_INT, false},
    {OP_GT, "OP_GT", false, OPERAND_INT, false},
    {OP_LE, "OP_LE", false, OPERAND_INT, false},
    {OP_GE, "OP_GE", false, OPERAND_INT, false},
    {OP_NE, "OP_NE", false, OPERAND_INT, false},
    {OP_EQ, "OP_EQ", false, OPERAND_INT, false},
    {OP_ADD, "OP_ADD", false, OPERAND_INT, false},
    {OP_SUB, "OP_SUB", false, OPERAND_INT, false},
    {OP_MUL, "OP_MUL", false, OPERAND_INT, false},
    {OP_DIV, "OP_DIV", false, OPERAND_INT, false},
    {OP_NEG, "OP_NEG", false, OPERAND_INT, false},
    {OP_MOD, "OP_MOD", false, OPERAND_INT, false},
    {OP_CONCAT, "OP_CONCAT", false, OPERAND_INT, false},
    {OP_LABEL_NAME, "OP_LABEL_NAME", true, OPERAND_STRING, false},
    {OP_INVALID, "OP_INVALID", false, OPERAND_INT, false},
};

namespace scriptbytecode {

// The table above spread over all 256 byte values, for lookups by byte.
struct ByteEntry {
    bool known = false;
    bool hasOperand = false;
    escriptoperandkind kind = OPERAND_INT;
    bool isJump = false;
    std::string_view name;
};

constexpr std::array<ByteEntry, 256> byteTable() {
    std::array<ByteEntry, 256> table{};
    for (const sScriptOpcodeInfo& info : kScriptOpcodes)
        table[info.opcode] = {true, info.hasOperand, info.kind, info.isJump, info.name};
    return table;
}

inline constexpr std::array<ByteEntry, 256> kByteTable = byteTable();

}  // namespace scriptbytecode

// Opcode queries by byte value, exactly as the table gives them.
constexpr int opcodeHasOperand(std::uint8_t opcode) { return scriptbytecode::kByteTable[opcode].hasOperand ? 1 : 0; }
constexpr escriptoperandkind opcodeOperandKind(std::uint8_t opcode) { return scriptbytecode::kByteTable[opcode].kind; }
constexpr bool isJumpOpcode(std::uint8_t opcode) { return scriptbytecode::kByteTable[opcode].isJump; }
// True for the named opcodes; the name is empty for any other byte.
constexpr bool isKnownOpcode(std::uint8_t opcode) { return scriptbytecode::kByteTable[opcode].known; }
constexpr std::string_view opcodeName(std::uint8_t opcode) { return scriptbytecode::kByteTable[opcode].name; }
// Bytes of an operand of a fixed size (int 4, double 8); 0 for a string or none.
constexpr int operandFixedSize(std::uint8_t opcode)
{
    if (!opcodeHasOperand(opcode)) return 0;
    switch (opcodeOperandKind(opcode)) {
    case OPERAND_INT: return 4;
    case OPERAND_DOUBLE: return 8;
    case OPERAND_STRING: return 0;
    }
    return 0;
}

// The operand of a line record: the unit-name id in bits 24 to 31, the line in
// bits 0 to 23. The file field reads back as a signed 8-bit number.
constexpr std::int32_t lineRecordOperand(int fileId, int line)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(fileId) << 24) |
                                     (static_cast<std::uint32_t>(line) & 0xFFFFFFu));
}
constexpr int lineRecordFile(std::int32_t operand) { return static_cast<std::int8_t>(static_cast<std::uint32_t>(operand) >> 24); }
constexpr int lineRecordLine(std::int32_t operand) { return static_cast<int>(static_cast<std::uint32_t>(operand) & 0xFFFFFFu); }

// Size in bytes of a unit marker or a guard jump (opcode and int operand).
inline constexpr int kScriptIntInstructionSize = 5;
