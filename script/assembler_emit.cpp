/*
 * Appends instructions to the bound program's code: an opcode byte, then a little-endian operand
 * of fixed size, a NUL-terminated text or nothing. The buffer is reached through target, which
 * throws when no program is bound. Label and function ids go out as four-byte operands that finish
 * later overwrites in place, so patching moves no code and recorded positions stay right.
 */
#include <bit>
#include <cstring>

#include "foundation/byte_buffer.h"
#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/script_program.h"
#include "script/text_conversions.h"

namespace {

// One instruction with a fixed-size operand, operand bytes little-endian as
// the image format has them, appended in one piece.
void appendInstruction(sXPByteBuffer& code, int opcode, std::uint64_t operand, int operandBytes)
{
    // Room for the opcode and at most eight operand bytes; a wider operand needs a larger array.
    // The value 258 in four bytes becomes 02 01 00 00.
    char bytes[9] = {static_cast<char>(opcode)};
    for (int i = 0; i < operandBytes; ++i)
        bytes[1 + i] = static_cast<char>((operand >> (8 * i)) & 0xFFu);
    code.append(bytes, 1 + operandBytes);
}

}  // namespace

sScriptProgram& sScriptAssembler::target() const
{
    if (program_ == nullptr)
        throw rvError;
    return *program_;
}

sXPByteBuffer& sScriptAssembler::code()
{
    return target().code();
}

std::int32_t sScriptAssembler::codeSize() const
{
    return target().code().size();
}

void sScriptAssembler::emitOp(int opcode)
{
    code().appendChar(static_cast<char>(opcode));
}

void sScriptAssembler::emitInt(int opcode, std::int32_t value)
{
    appendInstruction(code(), opcode, static_cast<std::uint32_t>(value), 4);
}

void sScriptAssembler::emitDouble(int opcode, double value)
{
    appendInstruction(code(), opcode, std::bit_cast<std::uint64_t>(value), 8);
}

void sScriptAssembler::emitString(int opcode, std::string_view text, bool unescape)
{
    if (opcode == OP_LABEL_NAME)
        return;
    // A NUL inside the text would end the operand early and throw every later
    // decode of the image out of step.
    text = text.substr(0, text.find('\0'));
    // Declared outside the branch because text becomes a view into it and must stay valid until it
    // is appended.
    std::string resolved;
    if (unescape) {
        strUnescape(text, resolved);
        text = resolved;
    }
    sXPByteBuffer& buffer = code();
    buffer.appendChar(static_cast<char>(opcode));
    buffer.appendString(text);
    buffer.appendChar('\0');
}

void sScriptAssembler::emitLine(std::int32_t fileId, std::int32_t line, bool force)
{
    // Several emissions for one source line share a single record unless the caller forces
    // another.
    if (!force && fileId == lastLineFile_ && line == lastLine_)
        return;
    emitInt(OP_LINE, lineRecordOperand(fileId, line));
    lastLineFile_ = fileId;
    lastLine_ = line;
}

void sScriptAssembler::forgetLine()
{
    lastLineFile_ = -1;
    lastLine_ = -1;
}

void sScriptAssembler::emitUnitMarker(std::int32_t unitId, bool run)
{
    // Makes the next emitLine write its record even when file and line are the ones last recorded,
    // so the code after the marker carries its own.
    forgetLine();
    emitInt(run ? OP_UNIT : OP_UNIT_SKIP, unitId);
    target().addUnitOutput();
}

void sScriptAssembler::emitLoad(std::int32_t slot, bool element)
{
    // The sign picks the kind and the operand is the magnitude: slot -3 is emitted as local 3,
    // slot 3 as global 3.
    if (slot < 0)
        emitInt(element ? OP_LOAD_LOCAL_ELEMENT : OP_LOAD_LOCAL, -slot);
    else
        emitInt(element ? OP_LOAD_GLOBAL_ELEMENT : OP_LOAD_GLOBAL, slot);
}

void sScriptAssembler::emitStore(std::int32_t slot, bool element)
{
    // The same sign rule as in emitLoad. The two must agree, or a value would be stored in one
    // variable and loaded from another.
    if (slot < 0)
        emitInt(element ? OP_STORE_LOCAL_ELEMENT : OP_STORE_LOCAL, -slot);
    else
        emitInt(element ? OP_STORE_GLOBAL_ELEMENT : OP_STORE_GLOBAL, slot);
}
