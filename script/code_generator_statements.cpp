/*
 * Emits the code of statements: sequences, conditions, loops, switches, functions, returns and
 * jumps. Control flow is built from assembler labels, which are created, named in jumps and placed
 * where the code they mark begins. continueLabel_, breakLabel_ and switchSlot_ describe the
 * innermost open loop or switch; a statement that opens one saves the outer values in its frame,
 * sets its own before the body is generated and puts the old ones back in its last step. An
 * exception skips that last step, so after an error the state is usable again only once it has
 * been reset.
 */
#include "script/code_generator.h"

#include <vector>

#include "foundation/string_utils.h"
#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/parse_node.h"
#include "script/text_conversions.h"

namespace {

// Visits the items of a left-nested ',' list in source order, without
// recursing along it; anything but a variable as an item throws 4.
template <typename Visit>
void forEachVariable(const sScriptParseNode* list, const Visit& visit)
{
    // A null list is pushed like any other item and throws 4, so callers need no check of their
    // own.
    std::vector<const sScriptParseNode*> pending{list};
    while (!pending.empty()) {
        const sScriptParseNode* item = pending.back();
        pending.pop_back();
        if (item != nullptr && item->kind == NODE_OPERATOR && item->op == ',' && item->count == 2) {
            // The right child goes in first so that the left one is popped first: ((a, b), c) is
            // visited as a, b, c.
            pending.push_back(item->child[1]);
            pending.push_back(item->child[0]);
        } else if (item != nullptr && item->kind == NODE_VARIABLE) {
            visit(*item);
        } else {
            throw static_cast<int>(GEN_INVALID_NODE);
        }
    }
}

// Works on unsigned values because negating the smallest int overflows as a signed operation; here
// -2147483648 simply stays as it is.
std::int32_t negated(std::int32_t value) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)); }

}  // namespace

sScriptGenStep sScriptCodeGenerator::genSequence(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 2); return childOf(frame, 0);
    case 1: return childOf(frame, 1);
    default: return kFrameDone;
    }
}

sScriptGenStep sScriptCodeGenerator::genExpression(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0: checkChildCount(*frame.node, 1); return childOf(frame, 0);
    // The expression has left its value on the stack. Dropping it keeps the stack level from one
    // statement to the next, which matters most inside loops.
    default: assembler_.emitOp(OP_POP); return kFrameDone;
    }
}

// labels: the else label (or the end without else), then the end.
sScriptGenStep sScriptCodeGenerator::genIf(sScriptGenFrame& frame)
{
    // Worked out anew at every step from the node, so the frame need not carry it.
    const bool withElse = frame.node->count == 3;
    switch (frame.step++) {
    case 0: checkChildRange(*frame.node, 2, 3); return childOf(frame, 0);
    case 1:
        frame.labels[0] = assembler_.newLabel();
        if (withElse)
            frame.labels[1] = assembler_.newLabel();
        // With an else the code is: jump if false to labels[0], then-branch, jump to labels[1],
        // labels[0], else-branch, labels[1]. Without one, labels[0] itself is the end.
        assembler_.emitInt(OP_JUMP_FALSE, frame.labels[0]);
        return childOf(frame, 1);
    case 2:
        if (!withElse)
            break;
        // Without this jump a true condition would run the else-branch as well, and a conditional
        // expression would leave two values.
        assembler_.emitInt(OP_JUMP, frame.labels[1]);
        assembler_.placeLabel(frame.labels[0]);
        return childOf(frame, 2);
    default: break;
    }
    assembler_.placeLabel(frame.labels[withElse ? 1 : 0]);
    return kFrameDone;
}

// Used together with restoreLoopLabels around a body, so that a break after an inner loop leaves
// the outer loop again. The frame holds the pair, which lets loops nest without a stack of labels.
void sScriptCodeGenerator::saveLoopLabels(sScriptGenFrame& frame) const
{
    frame.saved[0] = continueLabel_;
    frame.saved[1] = breakLabel_;
}

void sScriptCodeGenerator::restoreLoopLabels(const sScriptGenFrame& frame)
{
    continueLabel_ = frame.saved[0];
    breakLabel_ = frame.saved[1];
}

// labels: the top, the exit.
sScriptGenStep sScriptCodeGenerator::genWhile(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0:
        checkChildCount(*frame.node, 2);
        frame.labels[0] = assembler_.newLabel();
        frame.labels[1] = assembler_.newLabel();
        saveLoopLabels(frame);
        continueLabel_ = frame.labels[0];
        breakLabel_ = frame.labels[1];
        // Placed ahead of the condition, so both the jump at the end of the body and a continue
        // evaluate the condition again.
        assembler_.placeLabel(frame.labels[0]);
        return childOf(frame, 0);
    case 1: assembler_.emitInt(OP_JUMP_FALSE, frame.labels[1]); return childOf(frame, 1);
    default:
        assembler_.emitInt(OP_JUMP, frame.labels[0]);
        assembler_.placeLabel(frame.labels[1]);
        restoreLoopLabels(frame);
        return kFrameDone;
    }
}

// Counts the variable (value) up by 1 while it is <= the end, which is
// evaluated before every pass; labels: the test, the increment, the exit.
sScriptGenStep sScriptCodeGenerator::genFor(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0:
        checkChildCount(*frame.node, 4);
        // The slot is kept in the frame because the test and the increment use it in later steps;
        // the variable node is not visited again.
        frame.value = variableSlotOf(frame.node->child[0]);
        return childOf(frame, 1);
    case 1:
        assembler_.emitStore(frame.value, false);
        for (std::int32_t& label : frame.labels)
            label = assembler_.newLabel();
        saveLoopLabels(frame);
        // continue goes to the increment and not to the test; otherwise the variable would keep
        // its value and the loop would not move on.
        continueLabel_ = frame.labels[1];
        breakLabel_ = frame.labels[2];
        assembler_.placeLabel(frame.labels[0]);
        // The variable is pushed before the end value, so OP_LE tests variable <= end. From 1 to 3
        // the body runs with 1, 2 and 3, and the variable is 4 after a normal exit; from 5 to 3 it
        // does not run.
        assembler_.emitLoad(frame.value, false);
        return childOf(frame, 2);
    case 2:
        assembler_.emitOp(OP_LE);
        assembler_.emitInt(OP_JUMP_FALSE, frame.labels[2]);
        return childOf(frame, 3);
    default:
        // The body falls into the increment from above, and continue jumps to the same place.
        assembler_.placeLabel(frame.labels[1]);
        assembler_.emitLoad(frame.value, false);
        assembler_.emitInt(OP_PUSH_INT, 1);
        assembler_.emitOp(OP_ADD);
        assembler_.emitStore(frame.value, false);
        assembler_.emitInt(OP_JUMP, frame.labels[0]);
        assembler_.placeLabel(frame.labels[2]);
        restoreLoopLabels(frame);
        return kFrameDone;
    }
}

// The body comes first and places a label per case; the dispatch after it
// compares the variable with each case constant in source order. value: the
// first case entry of this switch; labels: the dispatch, the exit; saved[1]
// and saved[2]: the enclosing break label and switch slot.
sScriptGenStep sScriptCodeGenerator::genSwitch(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0: {
        checkChildCount(*frame.node, 2);
        const std::int32_t slot = variableSlotOf(frame.node->child[0]);
        // saved[0] stays unused, since a switch leaves continueLabel_ alone: a continue inside it
        // belongs to the loop around it.
        frame.saved[1] = breakLabel_;
        frame.saved[2] = switchSlot_;
        switchSlot_ = slot;
        // Entries from this index on belong to this switch. If an enclosing switch has recorded 2
        // cases so far, this one starts at 2 and cuts the lists back to 2 when it ends.
        frame.value = static_cast<std::int32_t>(caseLabels_.size());
        frame.labels[0] = assembler_.newLabel();
        frame.labels[1] = assembler_.newLabel();
        breakLabel_ = frame.labels[1];
        // The case labels are known only after the body has been generated, so the code first
        // jumps over the body to the comparisons.
        assembler_.emitInt(OP_JUMP, frame.labels[0]);
        return childOf(frame, 1);
    }
    default:
        // A body that runs to its end must leave the switch here, or it would fall into the
        // dispatch and compare again.
        assembler_.emitInt(OP_JUMP, frame.labels[1]);
        genSwitchDispatch(frame);
        return kFrameDone;
    }
}

// The first equal case wins; no match goes to the (last) default or past the switch.
void sScriptCodeGenerator::genSwitchDispatch(sScriptGenFrame& frame)
{
    assembler_.placeLabel(frame.labels[0]);
    std::int32_t defaultTarget = 0;
    // A switch nested in the body has already removed its own entries, so the rest of the list is
    // this switch's alone.
    for (int i = frame.value; i < caseConstants_.count(); ++i) {
        const sScriptValue& constant = caseConstants_[i];
        const std::int32_t label = caseLabels_[static_cast<std::size_t>(i)];
        switch (constant.type()) {
        // The continue belongs to the for loop: a default emits no comparison and is only
        // remembered, to be used after all the cases have failed.
        case TYPE_NULL: defaultTarget = label; continue;
        case TYPE_INT: assembler_.emitInt(OP_PUSH_INT, constant.number()); break;
        case TYPE_FLOAT: assembler_.emitDouble(OP_PUSH_FLOAT, constant.floatNumber()); break;
        case TYPE_STRING: assembler_.emitString(OP_PUSH_STRING, constant.text(), false); break;
        default: throw static_cast<int>(GEN_MISPLACED_CASE);
        }
        // Reads the variable for each comparison. switchSlot_ is this switch's again by now,
        // because a nested switch has restored it.
        assembler_.emitLoad(switchSlot_, false);
        assembler_.emitOp(OP_EQ);
        assembler_.emitInt(OP_JUMP_TRUE, label);
    }
    // 0 stands for "no default seen"; then control falls through to the exit label placed below.
    if (defaultTarget != 0)
        assembler_.emitInt(OP_JUMP, defaultTarget);
    // Both lists are cut to the same length, as their entries are paired by index.
    caseConstants_.dropTo(frame.value);
    caseLabels_.resize(static_cast<std::size_t>(frame.value));
    assembler_.placeLabel(frame.labels[1]);
    breakLabel_ = frame.saved[1];
    switchSlot_ = frame.saved[2];
}

void sScriptCodeGenerator::genCase(const sScriptParseNode& node)
{
    checkChildCount(node, 1);
    // A function body starts with the slot at 0 and the break label at -1, so a case there needs a
    // switch within that function even when the function stands inside another switch.
    if (switchSlot_ == 0 || breakLabel_ == -1)
        throw static_cast<int>(GEN_MISPLACED_CASE);
    const std::int32_t label = assembler_.newLabel();
    // The label adds no jump, so the code of the case before runs on into this one unless it ends
    // in a break.
    assembler_.placeLabel(label);
    recordCase(label, node.child[0]);
}

void sScriptCodeGenerator::genDefault()
{
    if (switchSlot_ == 0 || breakLabel_ == -1)
        throw static_cast<int>(GEN_MISPLACED_CASE);
    const std::int32_t label = assembler_.newLabel();
    assembler_.placeLabel(label);
    // recordCase stores only ints, floats and strings, so a null entry cannot be mistaken for a
    // case constant.
    caseConstants_.push().setNull();
    caseLabels_.push_back(label);
}

// A case constant is a number, a string literal or a negated number.
void sScriptCodeGenerator::recordCase(std::int32_t label, const sScriptParseNode* constant)
{
    if (constant == nullptr)
        throw static_cast<int>(GEN_NOT_CONSTANT);
    sScriptValue value;
    const sScriptParseNode* number = constant;
    const bool negate = constant->kind == NODE_OPERATOR;
    if (negate) {
        // The count is tested before child[0] is read. -5 passes, while -x and -(-5) throw 15.
        if (constant->op != TOKEN_NEGATE || constant->count != 1 || constant->child[0] == nullptr ||
            (constant->child[0]->kind != NODE_INT && constant->child[0]->kind != NODE_FLOAT))
            throw static_cast<int>(GEN_NOT_CONSTANT);
        number = constant->child[0];
    }
    switch (number->kind) {
    case NODE_INT: value.setInt(negate ? negated(number->value) : number->value); break;
    case NODE_FLOAT: value.setFloat(negate ? number->floatValue * -1.0 : number->floatValue); break;
    case NODE_STRING: {
        // The quotes are removed from a copy, which leaves the node's text unchanged, and before
        // the escapes are resolved, so that an escaped quote inside the literal is not taken for
        // the closing one.
        std::string quoted = number->text;
        strUnquote(quoted);
        std::string text;
        strUnescape(quoted, text);
        value.setText(text);
        break;
    }
    // A constant that is neither an operator nor a literal, such as a variable, ends here with 4;
    // an operator has been turned away above with 15.
    default: throw static_cast<int>(GEN_INVALID_NODE);
    }
    caseConstants_.pushValue(std::move(value));
    caseLabels_.push_back(label);
}

// A function is compiled in place, behind a jump over it. The loop labels and
// the switch slot of the statements around it do not reach into its body.
// labels[0]: the end; saved: the enclosing continue, break and switch slot.
sScriptGenStep sScriptCodeGenerator::genFunction(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0:
        if (inFunction_)
            throw static_cast<int>(GEN_NESTED_FUNCTION);
        setFunctionScope(true);
        checkChildRange(*frame.node, 2, 3);
        frame.labels[0] = assembler_.newLabel();
        assembler_.emitInt(OP_JUMP, frame.labels[0]);
        // Must follow the jump: the entry takes the current code size as the function's address,
        // and this has to lie behind the jump that skips the body.
        genFunctionEntry(*frame.node);
        saveLoopLabels(frame);
        frame.saved[2] = switchSlot_;
        continueLabel_ = -1;
        breakLabel_ = -1;
        switchSlot_ = 0;
        return childOf(frame, 1);
    default:
        // Reached when the body ends without a return; the function then gives 0, as a bare return
        // does.
        assembler_.emitInt(OP_PUSH_INT, 0);
        assembler_.emitOp(OP_RETURN);
        assembler_.placeLabel(frame.labels[0]);
        setFunctionScope(false);
        restoreLoopLabels(frame);
        switchSlot_ = frame.saved[2];
        return kFrameDone;
    }
}

// Defines the function at the current offset, gives the parameters the local
// slots -1, -2, ... and pushes their by-reference marks, the last first.
void sScriptCodeGenerator::genFunctionEntry(const sScriptParseNode& node)
{
    const std::int32_t id = functionIdOf(node.child[0]);
    // The code size at this point is the address of the first mark pushed below, so a call runs
    // the pushes and OP_ENTER before the body.
    if (!assembler_.defineFunction(id, assembler_.codeSize()))
        throw static_cast<int>(GEN_FUNCTION_DEFINED);
    std::vector<std::int32_t> marks;
    if (node.count == 3) {
        forEachVariable(node.child[2], [&](const sScriptParseNode& parameter) {
            assembler_.localSlot(parameter.name());
            marks.push_back(parameter.byReference != 0 ? 1 : 0);
        });
    }
    // For f(a, b) with only b by reference, marks is 0, 1; the code pushes 1, then 0, then emits
    // OP_ENTER with 2, which leaves the first parameter's mark on top.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark)
        assembler_.emitInt(OP_PUSH_INT, *mark);
    assembler_.emitInt(OP_ENTER, static_cast<std::int32_t>(marks.size()));
}

sScriptGenStep sScriptCodeGenerator::genReturn(sScriptGenFrame& frame)
{
    switch (frame.step++) {
    case 0:
        // With a value, the next call enters at default after the child has been generated; a bare
        // return pushes 0 and goes straight on, so OP_RETURN has a value either way.
        if (checkChildRange(*frame.node, 0, 1) == 1)
            return childOf(frame, 0);
        assembler_.emitInt(OP_PUSH_INT, 0);
        [[fallthrough]];
    default: assembler_.emitOp(OP_RETURN); return kFrameDone;
    }
}

void sScriptCodeGenerator::genJump(const sScriptParseNode& node, std::int32_t label, int error)
{
    checkChildCount(node, 0);
    // -1 means that no statement to leave or continue is open; the caller's error tells a
    // misplaced break from a misplaced continue.
    if (label == -1)
        throw error;
    assembler_.emitInt(OP_JUMP, label);
}

void sScriptCodeGenerator::genGlobal(const sScriptParseNode& node)
{
    checkChildCount(node, 1);
    if (!inFunction_)
        throw static_cast<int>(GEN_OUTSIDE_FUNCTION);
    // The list may name several variables. An item that is not a variable throws 4 after the names
    // before it have been entered, and the reset that follows an error clears up.
    forEachVariable(node.child[0], [&](const sScriptParseNode& variable) {
        assembler_.globalSlot(variable.name());
        declaredGlobals_.insert(variable.name());
    });
}
