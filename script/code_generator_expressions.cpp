/*
 * Picks the handler for an operator node and turns expressions, assignments and calls into stack
 * code, operands first and the instruction that uses them after. A handler does not generate its
 * children itself: it does one step, moves frame.step on and returns the child to generate next or
 * the end of the frame. What must survive between steps therefore lives in the frame, not in
 * locals. Assignment targets are returned as children marked store, and the ',' nodes of an
 * argument list count into the frame of their call.
 */
#include "script/code_generator.h"

#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/parse_node.h"

namespace {

struct sOperatorCode {
    std::int32_t op;
    std::uint8_t opcode;
};

// Operators whose two operands are generated in order and then combined.
// && and || have no short cut: both operands are always evaluated.
constexpr sOperatorCode kBinaryOperators[] = {
    {'+', OP_ADD},      {'-', OP_SUB},      {'*', OP_MUL},     {'/', OP_DIV},    {'%', OP_MOD},
    {'.', OP_CONCAT},   {'<', OP_LT},       {'>', OP_GT},      {TOKEN_LE, OP_LE}, {TOKEN_GE, OP_GE},
    {TOKEN_NE, OP_NE},  {TOKEN_EQ, OP_EQ},  {TOKEN_AND, OP_AND}, {TOKEN_OR, OP_OR},
};

// The opcode is the combining half of the assignment; genCompoundAssign emits it and then stores
// the result in the target.
constexpr sOperatorCode kCompoundAssignments[] = {
    {TOKEN_ADD_ASSIGN, OP_ADD}, {TOKEN_SUB_ASSIGN, OP_SUB},    {TOKEN_MUL_ASSIGN, OP_MUL},
    {TOKEN_DIV_ASSIGN, OP_DIV}, {TOKEN_CAT_ASSIGN, OP_CONCAT}, {TOKEN_MOD_ASSIGN, OP_MOD},
};

// The opcode of op in the table, or 0 when it is not there.
template <std::size_t N>
std::uint8_t opcodeFor(const sOperatorCode (&table)[N], std::int32_t op)
{
    for (const sOperatorCode& entry : table)
        if (entry.op == op)
            return entry.opcode;
    // 0 doubles as "not found", so no table entry may carry an opcode of 0: genOperator would pass
    // over it and end in genUnknown.
    return 0;
}

}  // namespace

// Runs anew for every step of the same node, so the choice depends on the node alone and the
// progress is left to the handler.
sScriptGenStep sScriptCodeGenerator::genOperator(std::size_t index)
{
    // The reference holds only while frames_ does not grow. Handlers return the child they want
    // instead of pushing its frame, which keeps it valid for the whole step.
    sScriptGenFrame& frame = frames_[index];
    const sScriptParseNode& node = *frame.node;
    switch (node.op) {
    case ';': return genSequence(frame);
    case TOKEN_EXPRESSION: return genExpression(frame);
    case '=': return genAssign(frame);
    case TOKEN_INCREMENT: return genIncrement(frame, OP_ADD);
    case TOKEN_DECREMENT: return genIncrement(frame, OP_SUB);
    case TOKEN_NEGATE: return genUnary(frame, OP_NEG);
    case TOKEN_NOT: return genUnary(frame, OP_NOT);
    case TOKEN_INDEX: return genElement(frame);
    case TOKEN_CALL: return genCall(frame, index);
    case ',': return genList(frame);
    case TOKEN_IF: return genIf(frame);
    case '?':
        // genIf also accepts two children, but a conditional expression without its third would
        // leave no value when the condition is false. The node does not change between steps, so
        // one check at step 0 is enough.
        if (frame.step == 0)
            checkChildCount(node, 3);
        return genIf(frame);
    case TOKEN_WHILE: return genWhile(frame);
    case TOKEN_FOR: return genFor(frame);
    case TOKEN_SWITCH: return genSwitch(frame);
    // case, default, break, continue and global have no child that needs a frame, so a single call
    // completes them.
    case TOKEN_CASE: genCase(node); return kFrameDone;
    case TOKEN_DEFAULT: genDefault(); return kFrameDone;
    case TOKEN_BREAK: genJump(node, breakLabel_, GEN_MISPLACED_BREAK); return kFrameDone;
    case TOKEN_CONTINUE: genJump(node, continueLabel_, GEN_MISPLACED_CONTINUE); return kFrameDone;
    case TOKEN_EXIT:
        checkChildCount(node, 0);
        assembler_.emitOp(OP_EXIT);
        return kFrameDone;
    case TOKEN_RETURN: return genReturn(frame);
    case TOKEN_FUNCTION: return genFunction(frame);
    case TOKEN_GLOBAL: genGlobal(node); return kFrameDone;
    default: break;
    }
    if (const std::uint8_t opcode = opcodeFor(kBinaryOperators, node.op))
        return genBinary(frame, opcode);
    if (const std::uint8_t opcode = opcodeFor(kCompoundAssignments, node.op))
        return genCompoundAssign(frame, opcode);
    return genUnknown(frame);
}

sScriptGenStep sScriptCodeGenerator::genBinary(sScriptGenFrame& frame, std::uint8_t opcode)
{
    // For 7 - 2 the steps push 7, push 2 and then emit OP_SUB, so the left operand lies below the
    // right one.
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 0);
    case 1: return childOf(frame, 1);
    default: assembler_.emitOp(opcode); return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::genUnary(sScriptGenFrame& frame, std::uint8_t opcode)
{
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 1); return childOf(frame, 0);
    default: assembler_.emitOp(opcode); return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::genAssign(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    // The value is generated before the target because a store expects it on the stack already; in
    // a[i] = f() the call runs before i is evaluated.
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 1);
    case 1: return assignTarget(frame.node->child[0]);
    default: return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::genCompoundAssign(sScriptGenFrame& frame, std::uint8_t opcode)
{
    switch (frame.step++) {
    // For a += 3 the target is loaded, 3 is pushed, OP_ADD is emitted and the target is visited
    // again as a store. In a[f()] += 3 this calls f twice, once per visit.
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 0);
    case 1: return childOf(frame, 1);
    case 2: assembler_.emitOp(opcode); return assignTarget(frame.node->child[0]);
    default: return kFrameDone;
    }
}

// The expression's value is the target's value after the update, so the
// target is read again at the end (an element's index a third time).
sScriptGenStep sScriptCodeGenerator::genIncrement(sScriptGenFrame& frame, std::uint8_t opcode)
{
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 1); return childOf(frame, 0);
    case 1:
        // With x at 4, an increment has loaded 4, pushes 1, adds to 5 and stores that; step 2 then
        // loads 5 as the value of the expression.
        assembler_.emitInt(OP_PUSH_INT, 1);
        assembler_.emitOp(opcode);
        return assignTarget(frame.node->child[0]);
    case 2: return childOf(frame, 0);
    default: return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::assignTarget(const sScriptParseNode* target)
{
    sScriptGenStep next{target};
    next.store = true;
    return next;
}

// The index is generated anew for every read and write of the element; for a
// store the value was pushed before it.
sScriptGenStep sScriptCodeGenerator::genElement(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 1);
    default: {
        // Only the index is generated as a child. The array goes into the instruction as a slot
        // and is not pushed here.
        const std::int32_t slot = variableSlotOf(frame.node->child[0]);
        if (frame.store)
            assembler_.emitStore(slot, true);
        else
            assembler_.emitLoad(slot, true);
        return kFrameDone;
    }
    }
}

// The arguments run left to right; each ',' of the list raises the count
// kept in the call's frame. Registered builtins have ids below -1.
sScriptGenStep sScriptCodeGenerator::genCall(sScriptGenFrame& frame, std::size_t index)
{
    switch (frame.step++) {
    case 0: {
        const int count = checkChildRange(*frame.node, 1, 2);
        // The callee is resolved before any argument, so one that is no name node throws 4 before
        // argument code is emitted. The id waits for the last step in labels[0], as a call needs
        // no labels.
        frame.labels[0] = functionIdOf(frame.node->child[0]);
        frame.value = 0;
        // An empty step has no child and is not done, so the driver comes back for the next step,
        // which pushes a count of 0.
        if (count == 1)
            return sScriptGenStep{};
        // A single argument has no ',' node and counts as 1; f(a, b, c) has two, which raise this
        // to 3 before the last step pushes it.
        frame.value = 1;
        sScriptGenStep next = childOf(frame, 1);
        // An index and not a pointer, because frames_ may move its frames in memory when those of
        // the arguments are added.
        next.counterFrame = static_cast<std::int32_t>(index);
        return next;
    }
    default: {
        const std::int32_t id = frame.labels[0];
        assembler_.emitInt(OP_PUSH_INT, frame.value);
        // An id of -2 thus becomes a builtin call, while -1 and 5 both go to OP_CALL.
        assembler_.emitInt(id < -1 ? OP_CALL_BUILTIN : OP_CALL, id);
        return kFrameDone;
    }
    }
}

sScriptGenStep sScriptCodeGenerator::genList(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0: {
        checkChildCount(*frame.node, 2);
        sScriptGenStep next = childOf(frame, 0);
        // Both children inherit the counter, so nested ',' nodes all raise the same count. A call
        // inside an argument passes its own index on and counts separately.
        next.counterFrame = frame.value;
        return next;
    }
    case 1: {
        sScriptGenStep next = childOf(frame, 1);
        next.counterFrame = frame.value;
        return next;
    }
    default:
        if (frame.value >= 0)
            ++frames_[static_cast<std::size_t>(frame.value)].value;
        return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::genUnknown(sScriptGenFrame& frame)
{
    // The operands are generated before the throw, so an error inside one of them is reported
    // first, and a child count other than 2 gives 5 instead of 6.
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 0);
    case 1: return childOf(frame, 1);
    default: throw static_cast<int>(GEN_UNKNOWN_OPERATOR);
    }
}

std::int32_t sScriptCodeGenerator::functionIdOf(const sScriptParseNode* node)
{
    if (node == nullptr || node->kind != NODE_NAME)
        throw static_cast<int>(GEN_INVALID_NODE);
    return assembler_.functionId(node->text);
}
