#include "script/interpreter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "script/bytecode.h"
#include "script/runtime_errors.h"
#include "script/script_program.h"

namespace {

constexpr std::int64_t kMaxInstructions = 0x70000000;
// A run to the end looks at its owner's stop request this often.
constexpr std::int64_t kAbortPollInterval = 1024;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

__attribute__((always_inline)) inline std::int32_t intOperator(std::uint8_t op, std::int32_t a, std::int32_t b)
{
    switch (op) {
    case OP_AND: return a != 0 && b != 0;
    case OP_OR: return a != 0 || b != 0;
    case OP_LT: return a < b;
    case OP_GT: return a > b;
    case OP_LE: return a <= b;
    case OP_GE: return a >= b;
    case OP_NE: return a != b;
    case OP_EQ: return a == b;
    case OP_ADD: return scriptAdd(a, b);
    case OP_SUB: return scriptSub(a, b);
    case OP_MUL: return scriptMul(a, b);
    case OP_DIV: return scriptDiv(a, b);
    default: return scriptMod(a, b);
    }
}

// The operators that give an int computed from the ints of their operands.
constexpr bool isIntOperator(std::uint8_t op)
{
    return op == OP_AND || op == OP_OR || (op >= OP_LT && op <= OP_EQ) || (op >= OP_ADD && op <= OP_DIV) ||
           op == OP_MOD;
}

// An operator on values of any type, into result. Two strings compare as
// bytes, case-sensitively; every other pair in their common type.
void valueOperator(std::uint8_t op, sScriptValue& result, const sScriptValue& a, const sScriptValue& b)
{
    if (op == OP_CONCAT) {
        valueConcat(result, a, b);
        return;
    }
    if (op >= OP_LT && op <= OP_EQ) {
        auto compare = static_cast<escriptcompare>(op - OP_LT);
        if (a.isString() && b.isString()) {
            int order = scriptTextCompare(a.text(), b.text(), true);
            constexpr bool table[6][3] = {{true, false, false}, {false, false, true}, {true, true, false},
                                          {false, true, true},  {true, false, true},  {false, true, false}};
            result.setInt(table[compare][order + 1]);
        } else {
            result.setInt(valueCompare(compare, a, b));
        }
        return;
    }
    result.setInt(intOperator(op, a.asInt(), b.asInt()));
}

}  // namespace

ereturnvalue sScriptInterpreter::execute(std::int32_t budget)
{
    ereturnvalue result = rvOK;
    bool stop = false;
    if (budget > 0) {
        if (pendingWait > 0) {
            // The value on top is the waiting builtin's result; it becomes the
            // outcome of the wait.
            switch (testWait(pendingWait)) {
            case rvEmpty:
                stop = true;
                result = rvWait;
                break;
            case rvComplete: replaceTopWithInt(-4); break;
            case rvNotFound: replaceTopWithInt(-2); break;
            default: replaceTopWithInt(0); break;
            }
        } else {
            result = sliceHook(stop);
        }
    }
    if (finished || stop)
        return result;
    if (!program)
        throw rvError;
    return executeLoop(budget, result);
}

// Both operands of an operator. A resolution that grows a variable array
// moves its cells, so when one did, both are looked up again.
__attribute__((always_inline)) inline void sScriptInterpreter::resolveOperands(sScriptValue*& a,
                                                                                sScriptValue*& b)
{
    sScriptValue* right = stack.last();
    sScriptValue* left = stack.beforeLast();
    if (!left)
        raiseRuntimeError(scripterror::stackUnderflow);
    for (;;) {
        std::uint32_t epoch = growthEpoch;
        b = resolveFast(right);
        a = resolveFast(left);
        if (epoch == growthEpoch)
            return;
    }
}

sScriptArray& sScriptInterpreter::storeVariables(sScriptArray* variables)
{
    if (variables)
        return *variables;
    if (!currentFrame)
        raiseRuntimeError(scripterror::invalidPopLocal);
    return currentFrame->locals;
}

void sScriptInterpreter::storeVariable(sScriptArray* variables, std::int32_t slot)
{
    sScriptValue* cell = stack.last();
    if (!cell)
        raiseRuntimeError(scripterror::stackUnderflow);
    sScriptValue* value = resolveFast(cell);
    sScriptArray& target = storeVariables(variables);
    // Growing the target's array moves a value that lies in the same array.
    std::uint32_t epoch = growthEpoch;
    sScriptValue& targetCell = variableCell(target, slot);
    if (epoch != growthEpoch)
        value = resolveFast(cell);
    if (value == cell)
        targetCell = std::move(*cell);
    else
        sScriptValue::assign(targetCell, *value);
    stack.pop();
}

void sScriptInterpreter::storeElement(sScriptArray* variables, std::int32_t slot)
{
    sScriptValue *value, *index;
    resolveOperands(value, index);
    sScriptArray& target = storeVariables(variables);
    sScriptValue position;
    position.setInt(index->asInt());
    std::uint32_t epoch = growthEpoch;
    sScriptValue& targetCell = variableCell(target, slot);
    if (epoch != growthEpoch)
        value = resolveFast(stack.beforeLast());
    // The value may be the very variable that becomes an array here.
    if (value == &targetCell) {
        sScriptValue::assign(scratch, *value);
        value = &scratch;
    }
    sScriptValue::arraySet(targetCell, position, *value);
    scratch.setNull();
    stack.pop();
    stack.pop();
}

void sScriptInterpreter::loadElement(sScriptArray* variables, std::int32_t slot)
{
    sScriptValue* cell = stack.last();
    if (!cell)
        raiseRuntimeError(scripterror::stackUnderflow);
    sScriptValue position;
    position.setInt(resolveFast(cell)->asInt());
    stack.pop();
    if (!variables) {
        // The compiler loads local elements only inside functions.
        if (!currentFrame)
            raiseRuntimeError(scripterror::invalidLocalReference);
        variables = &currentFrame->locals;
    }
    sScriptValue& source = variableCell(*variables, slot);
    sScriptValue& result = stack.push();
    sScriptValue::arrayGet(result, source, position);
}

// The loop jumps from each instruction straight to the next one's handler
// through a table of 256 label addresses (a jump per handler predicts far better
// than one shared switch); every handler ends by fetching the next instruction.
// The small helpers are forced inline so the loop's state stays in registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
ereturnvalue sScriptInterpreter::executeLoop(std::int32_t budget, ereturnvalue result)
{
    static const void* const handlers[256] = {
        &&corrupt, &&unitSkip, &&unit, &&jump, &&call, &&callBuiltin, &&enter, &&ret,  // 0-7
        &&exit, &&line, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 8-15
        &&jumpFalse, &&jumpTrue, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 16-23
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 24-31
        &&pop, &&storeLocal, &&loadLocal, &&storeGlobal, &&loadGlobal, &&storeLocalElement, &&loadLocalElement, &&storeGlobalElement,  // 32-39
        &&loadGlobalElement, &&pushInt, &&pushString, &&pushString, &&pushFloat, &&corrupt, &&corrupt, &&corrupt,  // 40-47
        &&opAnd, &&opOr, &&corrupt, &&opNot, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 48-55
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 56-63
        &&lt, &&gt, &&le, &&ge, &&ne, &&eq, &&corrupt, &&corrupt,  // 64-71
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 72-79
        &&add, &&sub, &&mul, &&div, &&neg, &&mod, &&corrupt, &&corrupt,  // 80-87
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 88-95
        &&concat, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 96-103
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 104-111
        &&labelName, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 112-119
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 120-127
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 128-135
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 136-143
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 144-151
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 152-159
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 160-167
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 168-175
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 176-183
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 184-191
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 192-199
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 200-207
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 208-215
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 216-223
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 224-231
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 232-239
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 240-247
        &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt, &&corrupt,  // 248-255
    };

    sScriptCodeCursor& cursor = program->cursor();
    const std::uint8_t* code = cursor.code();
    const std::int32_t end = cursor.end();
    // A program loaded again since the run rewound it has none of that code
    // left: a run that goes on without starting again finds its end.
    if (end > 0 && (code != reinterpret_cast<const std::uint8_t*>(program->code().data()) ||
                    end > program->code().size()))
        return result;
    std::int32_t pc = std::clamp(cursor.position(), 0, end);
    std::int64_t count = instructionCount;
    const std::int64_t budgetEnd = budget > 0 ? count + budget : kNever;
    std::int64_t nextPoll = budget > 0 ? kNever : count + kAbortPollInterval;
    std::int64_t checkAt = std::min({budgetEnd, nextPoll, kMaxInstructions});

    // The cursor and the count live in registers while the loop runs and go
    // back to the interpreter however the loop is left.
    struct WriteBack {
        sScriptInterpreter& self;
        sScriptCodeCursor& cursor;
        const std::int32_t& pc;
        const std::int64_t& count;
        ~WriteBack()
        {
            cursor.seek(pc);
            self.instructionCount = static_cast<std::int32_t>(count);
        }
    } writeBack{*this, cursor, pc, count};

    // Read from a table that is not const: clang 14 loses the two labels (an
    // undefined temporary symbol) when their addresses are constants here.
    static const void* exits[2] = {&&endOfCodeReached, &&sliceUsedUp};
    const void* const endOfCode = exits[0];
    const void* const sliceUsed = exits[1];
    // The next instruction's handler: the budget, the stop poll and the
    // instruction limit are looked at only when the count reaches checkAt.
    auto fetch = [&]() __attribute__((always_inline)) -> const void* {
        if (count >= checkAt) {
            if (count >= budgetEnd)
                return sliceUsed;
            if (count >= nextPoll) {
                if (abortRequested())
                    raiseRuntimeError(scripterror::scriptStopped);
                nextPoll = count + kAbortPollInterval;
            }
            if (count >= kMaxInstructions) {
                if (pc >= end)
                    return endOfCode;
                ++count;
                raiseRuntimeError(scripterror::maxInstructions);
            }
            checkAt = std::min({budgetEnd, nextPoll, kMaxInstructions});
        }
        if (pc >= end)
            return endOfCode;
        ++count;
        return handlers[code[pc++]];
    };

    // Takes the next instruction when it has the given opcode and no check
    // falls due: a handler then goes straight on to the handler of its usual
    // successor (an argument count to its call, a call to the callee's first
    // push) by a branch that predicts well, instead of the table jump.
    auto nextIs = [&](std::uint8_t op) __attribute__((always_inline)) {
        if (pc >= end || count >= checkAt || code[pc] != op)
            return false;
        ++pc;
        ++count;
        return true;
    };
    auto corruptScript = [this]() __attribute__((always_inline)) { raiseRuntimeError(scripterror::corruptScript); };
    auto readInt = [&]() __attribute__((always_inline)) {
        if (end - pc < 4)
            corruptScript();
        std::int32_t value;
        std::memcpy(&value, code + pc, 4);
        pc += 4;
        return value;
    };
    // Variable slots that the compiler writes start at 1.
    auto readSlot = [&]() __attribute__((always_inline)) {
        std::int32_t slot = readInt();
        if (slot < 1)
            corruptScript();
        return slot;
    };
    auto readText = [&]() __attribute__((always_inline)) {
        const void* nul = std::memchr(code + pc, 0, static_cast<std::size_t>(end - pc));
        if (!nul)
            corruptScript();
        std::string_view text(reinterpret_cast<const char*>(code + pc),
                              static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (code + pc)));
        pc += static_cast<std::int32_t>(text.size()) + 1;
        return text;
    };
    auto jumpTarget = [&](std::int32_t offset) __attribute__((always_inline)) {
        std::int64_t target = static_cast<std::int64_t>(pc) + offset;
        if (target < 0)
            raiseRuntimeError(scripterror::jumpBeforeCode);
        return target > end ? end : static_cast<std::int32_t>(target);
    };
    auto top = [this]() __attribute__((always_inline)) {
        sScriptValue* value = stack.last();
        if (!value)
            raiseRuntimeError(scripterror::stackUnderflow);
        return value;
    };
    auto operands = [this](sScriptValue*& a, sScriptValue*& b)
                        __attribute__((always_inline)) { resolveOperands(a, b); };
    // An operator of two operands; two ints take the short way.
    auto binary = [&](std::uint8_t op, auto intOperation) __attribute__((always_inline)) {
        sScriptValue *a, *b;
        operands(a, b);
        if (a->isInt() && b->isInt()) {
            std::int32_t value = intOperation(a->number(), b->number());
            stack.pop();
            stack.last()->setInt(value);
        } else {
            valueOperator(op, scratch, *a, *b);
            stack.pop();
            *stack.last() = std::move(scratch);
        }
    };
    auto unary = [&](bool isNot) __attribute__((always_inline)) {
        sScriptValue* cell = top();
        std::int32_t value = resolveFast(cell)->asInt();
        cell->setInt(isNot ? value == 0 : scriptSub(0, value));
    };
    auto conditionalJump = [&](bool jumpWhenZero) __attribute__((always_inline)) {
        std::int32_t offset = readInt();
        bool isZero = resolveFast(top())->asInt() == 0;
        stack.pop();
        if (isZero == jumpWhenZero)
            pc = jumpTarget(offset);
    };
    // The unit's guard jump is stepped over whole, not run.
    auto skipInstruction = [&]() __attribute__((always_inline)) {
        if (pc >= end)
            return;
        std::uint8_t next = code[pc++];
        if (!opcodeHasOperand(next))
            return;
        switch (opcodeOperandKind(next)) {
        case OPERAND_STRING: readText(); break;
        case OPERAND_DOUBLE:
            if (end - pc < 8)
                corruptScript();
            pc += 8;
            break;
        default: readInt(); break;
        }
    };
    // A variable holding an int, an int constant and an operator (with, after a
    // comparison, a conditional jump): the code of "$n < 2" or "$n - 1". Done
    // at once, with the same result and count as one instruction at a time,
    // when no check falls due in between. False: run them one by one.
    auto fusedOperator = [&](const sScriptValue& variable) __attribute__((always_inline)) {
        if (!variable.isInt() || end - pc < 6 || code[pc] != OP_PUSH_INT || count + 1 >= checkAt)
            return false;
        std::uint8_t op = code[pc + 5];
        if (!isIntOperator(op))
            return false;
        std::int32_t constant;
        std::memcpy(&constant, code + pc + 1, 4);
        std::int32_t value = intOperator(op, variable.number(), constant);
        pc += 6;
        count += 2;
        std::uint8_t next = pc < end ? code[pc] : 0;
        if ((next == OP_JUMP_FALSE || next == OP_JUMP_TRUE) && op >= OP_LT && op <= OP_EQ && end - pc >= 5 &&
            count + 1 < checkAt) {
            std::int32_t offset;
            std::memcpy(&offset, code + pc + 1, 4);
            pc += 5;
            ++count;
            if ((value == 0) == (next == OP_JUMP_FALSE))
                pc = jumpTarget(offset);
            return true;
        }
        stack.push().setInt(value);
        return true;
    };
    auto afterExit = [&]() { return count >= budgetEnd ? rvIncomplete : result; };

    goto *fetch();

unitSkip:
    readInt();
    goto *fetch();
unit:
    selectOutputBuffer(readInt());
    if (runUnits)
        skipInstruction();
    goto *fetch();
jump:
    pc = jumpTarget(readInt());
    goto *fetch();
call: {
    std::int32_t offset = readInt();
    pc = callScriptFunction(pc, static_cast<std::int64_t>(pc) + offset);
    if (nextIs(OP_PUSH_INT))
        goto pushInt;
    goto *fetch();
}
callBuiltin: {
    ereturnvalue r = invokeBuiltin(readInt(), pc);
    if (r == rvIncomplete || r == rvWait)
        return r;
    if (finished)
        return afterExit();
    goto *fetch();
}
enter:
    enterFunction(readInt());
    if (nextIs(OP_LOAD_LOCAL))
        goto loadLocal;
    goto *fetch();
ret:
    pc = returnFromFunction();
    if (nextIs(OP_LOAD_LOCAL))
        goto loadLocal;
    if (nextIs(OP_ADD))
        goto add;
    goto *fetch();
exit:
    finished = true;
    return afterExit();
line:
    setLineRecord(readInt());
    goto *fetch();
jumpFalse:
    conditionalJump(true);
    goto *fetch();
jumpTrue:
    conditionalJump(false);
    goto *fetch();
pop:
    stack.pop();
    goto *fetch();
storeLocal:
    storeVariable(nullptr, readSlot());
    goto *fetch();
loadLocal: {
    std::int32_t slot = readSlot();
    if (currentFrame && slot < currentFrame->locals.count() && fusedOperator(currentFrame->locals[slot])) {
        if (nextIs(OP_PUSH_INT))
            goto pushInt;
        if (nextIs(OP_LOAD_LOCAL))
            goto loadLocal;
        goto *fetch();
    }
    stack.push().setRef(-slot);
    if (nextIs(OP_RETURN))
        goto ret;
    goto *fetch();
}
storeGlobal:
    storeVariable(&globals, readSlot());
    goto *fetch();
loadGlobal: {
    std::int32_t slot = readSlot();
    if (slot < globals.count() && fusedOperator(globals[slot]))
        goto *fetch();
    stack.push().setRef(slot);
    goto *fetch();
}
storeLocalElement:
    storeElement(nullptr, readSlot());
    goto *fetch();
loadLocalElement:
    loadElement(nullptr, readSlot());
    goto *fetch();
storeGlobalElement:
    storeElement(&globals, readSlot());
    goto *fetch();
loadGlobalElement:
    loadElement(&globals, readSlot());
    goto *fetch();
pushInt:
    stack.push().setInt(readInt());
    if (nextIs(OP_CALL))
        goto call;
    if (nextIs(OP_ENTER))
        goto enter;
    if (nextIs(OP_CALL_BUILTIN))
        goto callBuiltin;
    goto *fetch();
pushString:
    stack.push().setText(readText());
    goto *fetch();
pushFloat: {
    if (end - pc < 8)
        corruptScript();
    double value;
    std::memcpy(&value, code + pc, 8);
    pc += 8;
    stack.push().setFloat(value);
    goto *fetch();
}
opAnd:
    binary(OP_AND, [](std::int32_t a, std::int32_t b) { return a != 0 && b != 0; });
    goto *fetch();
opOr:
    binary(OP_OR, [](std::int32_t a, std::int32_t b) { return a != 0 || b != 0; });
    goto *fetch();
opNot:
    unary(true);
    goto *fetch();
lt:
    binary(OP_LT, [](std::int32_t a, std::int32_t b) { return a < b; });
    goto *fetch();
gt:
    binary(OP_GT, [](std::int32_t a, std::int32_t b) { return a > b; });
    goto *fetch();
le:
    binary(OP_LE, [](std::int32_t a, std::int32_t b) { return a <= b; });
    goto *fetch();
ge:
    binary(OP_GE, [](std::int32_t a, std::int32_t b) { return a >= b; });
    goto *fetch();
ne:
    binary(OP_NE, [](std::int32_t a, std::int32_t b) { return a != b; });
    goto *fetch();
eq:
    binary(OP_EQ, [](std::int32_t a, std::int32_t b) { return a == b; });
    goto *fetch();
add:
    binary(OP_ADD, scriptAdd);
    goto *fetch();
sub:
    binary(OP_SUB, scriptSub);
    goto *fetch();
mul:
    binary(OP_MUL, scriptMul);
    goto *fetch();
div:
    binary(OP_DIV, scriptDiv);
    goto *fetch();
neg:
    unary(false);
    goto *fetch();
mod:
    binary(OP_MOD, scriptMod);
    goto *fetch();
concat: {
    sScriptValue *a, *b;
    operands(a, b);
    valueConcat(scratch, *a, *b);
    stack.pop();
    *stack.last() = std::move(scratch);
    goto *fetch();
}
labelName:
    readText();
    goto *fetch();
corrupt:
    corruptScript();
sliceUsedUp:
    return rvIncomplete;
endOfCodeReached:
    return result;
}
#pragma GCC diagnostic pop
