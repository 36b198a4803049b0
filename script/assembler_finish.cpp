#include "script/assembler.h"
#include "script/script_program.h"

namespace {

// Walks the whole image from its start, skipping every operand by its kind,
// and lets resolve turn the int operand of each instruction it selects into
// an absolute target, which is written back relative to the byte after the
// operand. An instruction cut short means the image is not what was emitted:
// nothing more can be decoded in step, so the compile fails.
template <typename Select, typename Resolve>
void patchRelative(sScriptProgram& program, Select selects, Resolve resolve)
{
    if (!program.rewind())
        return;
    std::int32_t position = 0;
    std::uint8_t opcode = 0;
    int operandCount = 0;
    escriptoperandkind kind = OPERAND_INT;
    bool isJump = false;
    while (program.readInstruction(position, opcode, operandCount, kind, isJump)) {
        if (operandCount == 0)
            continue;
        if (kind == OPERAND_STRING || kind == OPERAND_DOUBLE) {
            if (!(kind == OPERAND_STRING ? program.skipString() : program.skipDouble()))
                throw sScriptAssembler::errAssembly;
            continue;
        }
        std::int32_t operand = 0;
        if (!program.readU32(operand))
            throw sScriptAssembler::errAssembly;
        if (!selects(opcode, isJump))
            continue;
        std::int64_t relative = std::int64_t{resolve(operand)} - program.position();
        program.stepBackU32();
        program.writeU32(static_cast<std::uint32_t>(relative));
    }
}

}  // namespace

void sScriptAssembler::finish()
{
    for (std::int32_t position : labelPositions_) {
        if (position < 0)
            throw errUnresolvedLabel;
    }
    resolveJumps();
    resolveCalls();
}

void sScriptAssembler::resolveJumps()
{
    patchRelative(
        target(), [](std::uint8_t, bool isJump) { return isJump; },
        [this](std::int32_t label) { return labelPosition(label); });
}

void sScriptAssembler::resolveCalls()
{
    patchRelative(
        target(), [](std::uint8_t opcode, bool) { return opcode == OP_CALL; },
        [this](std::int32_t id) {
            std::int32_t position = functionPosition(id);
            if (position == -1) {
                undefinedFunctionName_.clear();
                functionName(id, undefinedFunctionName_);
                throw errUndefinedFunction;
            }
            return position;
        });
}
