#include "script/interpreter.h"

#include "script/bytecode.h"
#include "script/interpreter_code.h"
#include "script/runtime_errors.h"

// The long ways of the operators, stores and element accesses: operands that
// are references, values other than ints, variables that must grow.

namespace {

std::int32_t intOperator(std::uint8_t op, std::int32_t a, std::int32_t b)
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

// Both operands of an operator. A resolution that grows a variable array
// moves its cells, so when one did, both are looked up again.
void sScriptInterpreter::resolveOperands(sScriptValue*& a, sScriptValue*& b)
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

void sScriptInterpreter::operateOnTop(std::uint8_t op)
{
    sScriptValue *a, *b;
    resolveOperands(a, b);
    if (op != OP_CONCAT && a->isInt() && b->isInt()) {
        std::int32_t value = intOperator(op, a->number(), b->number());
        stack.pop();
        stack.last()->setInt(value);
    } else {
        valueOperator(op, scratch, *a, *b);
        stack.pop();
        *stack.last() = std::move(scratch);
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
    // The value may be the very variable that becomes an array here. A value
    // of the stack's own is popped next, so it is moved rather than copied.
    if (value == &targetCell) {
        sScriptValue::assign(scratch, *value);
        value = &scratch;
    }
    if (value == stack.beforeLast() || value == &scratch)
        sScriptValue::arraySetTaken(targetCell, position, *value);
    else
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

bool sScriptInterpreter::concatenateInPlace(const sScriptCodeOp* op, sScriptValue* localCells, std::int32_t localCount)
{
    auto operand = [&](const sScriptCodeOp& instruction, std::int32_t source) -> const sScriptValue* {
        if (source == scriptcode::kFromText)
            return &decoded.texts()[instruction.aux];
        sScriptValue* cells = source == scriptcode::kFromLocal ? localCells : globals.cells();
        const std::int32_t count = source == scriptcode::kFromLocal ? localCount : globals.count();
        const std::int32_t slot = instruction.operand;
        if (!cells || slot >= count || cells[slot].type() == TYPE_REFERENCE)
            return nullptr;
        return &cells[slot];
    };
    const sScriptValue* head = operand(op[0], op[2].operand);
    const sScriptValue* tail = head ? operand(op[1], op[2].aux) : nullptr;
    if (!tail)
        return false;
    sScriptValue* top = stack.top();
    valueConcat(*top, *head, *tail);
    stack.setTop(top + 1);
    return true;
}
