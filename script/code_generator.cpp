#include "script/code_generator.h"

#include "foundation/string_utils.h"
#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/parse_node.h"

// The generator walks the tree with a stack of frames: a frame's step either
// asks for a child, which is generated before the frame's next step, or ends
// the frame. Leaves and plain assignment targets are emitted at once, without
// a frame. So the code comes out in exactly the order a recursive walk would
// give, line records included.

sScriptGenStep childOf(const sScriptGenFrame& frame, int k) { return sScriptGenStep{frame.node->child[k]}; }

void checkChildCount(const sScriptParseNode& node, int count)
{
    if (node.count != count)
        throw static_cast<int>(GEN_INVALID_PARAMETERS);
}

int checkChildRange(const sScriptParseNode& node, int low, int high)
{
    if (node.count < low || node.count > high)
        throw static_cast<int>(GEN_INVALID_PARAMETERS);
    return node.count;
}

int sScriptCodeGenerator::generate(const sScriptParseNode* node)
{
    try {
        genNode(node);
        return 0;
    } catch (int code) {
        return code;
    } catch (...) {
        return GEN_FATAL;
    }
}

void sScriptCodeGenerator::genNode(const sScriptParseNode* node)
{
    frames_.clear();
    descend(sScriptGenStep{node});
    while (!frames_.empty()) {
        const sScriptGenStep next = advance(frames_.size() - 1);
        if (next.done)
            frames_.pop_back();
        else
            descend(next);
    }
}

void sScriptCodeGenerator::reset()
{
    frames_.clear();
    continueLabel_ = -1;
    breakLabel_ = -1;
    switchSlot_ = 0;
    caseConstants_.clear();
    caseLabels_.clear();
    inFunction_ = false;
    declaredGlobals_.clear();
}

void sScriptCodeGenerator::descend(const sScriptGenStep& next)
{
    const sScriptParseNode* node = next.child;
    if (node == nullptr)
        return;
    if (next.store && node->kind == NODE_VARIABLE) {
        assembler_.emitStore(variableSlot(node->name()), false);
        return;
    }
    if (next.store && !(node->kind == NODE_OPERATOR && node->op == TOKEN_INDEX))
        throw static_cast<int>(GEN_INVALID_NODE);
    if (node->kind != NODE_OPERATOR) {
        genLeaf(*node);
        return;
    }
    sScriptGenFrame frame;
    frame.node = node;
    frame.store = next.store;
    frame.value = next.counterFrame;
    frames_.push_back(frame);
}

sScriptGenStep sScriptCodeGenerator::advance(std::size_t index)
{
    sScriptGenFrame& frame = frames_[index];
    // An assignment target is no value of its own: no line record for it.
    if (frame.step == 0 && !frame.store)
        assembler_.emitLine(assembler_.currentFile(), frame.node->line, false);
    return genOperator(index);
}

void sScriptCodeGenerator::genLeaf(const sScriptParseNode& node)
{
    if (node.kind == NODE_BYTE)
        throw static_cast<int>(GEN_SYNTAX_ERROR);
    if (node.kind == NODE_NAME) {
        // A name on its own only gets (or keeps) its id.
        assembler_.functionId(node.text);
        return;
    }
    assembler_.emitLine(assembler_.currentFile(), node.line, false);
    switch (node.kind) {
    case NODE_INT: assembler_.emitInt(OP_PUSH_INT, node.value); return;
    case NODE_FLOAT: assembler_.emitDouble(OP_PUSH_FLOAT, node.floatValue); return;
    case NODE_STRING: {
        std::string text = node.text;
        strUnquote(text);
        assembler_.emitString(OP_PUSH_STRING, text, true);
        return;
    }
    case NODE_TEXT: assembler_.emitString(OP_PUSH_STRING, node.text, false); return;
    case NODE_VARIABLE: assembler_.emitLoad(variableSlot(node.name()), false); return;
    default: throw static_cast<int>(GEN_INVALID_NODE);
    }
}

std::int32_t sScriptCodeGenerator::variableSlot(const std::string& name)
{
    if (inFunction_ && declaredGlobals_.count(name) == 0)
        return assembler_.localSlot(name);
    return assembler_.globalSlot(name);
}

std::int32_t sScriptCodeGenerator::variableSlotOf(const sScriptParseNode* node)
{
    if (node == nullptr || node->kind != NODE_VARIABLE)
        throw static_cast<int>(GEN_INVALID_NODE);
    return variableSlot(node->name());
}

void sScriptCodeGenerator::setFunctionScope(bool on)
{
    inFunction_ = on;
    assembler_.clearLocals();
    declaredGlobals_.clear();
}
