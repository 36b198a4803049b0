#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "script/script_array.h"

class sScriptAssembler;
struct sScriptParseNode;

// Compile errors the generator throws as plain ints; the compiler turns them
// into their texts.
enum escriptgenerror : int {
    GEN_FATAL = 1,
    GEN_INVALID_NODE = 4,
    GEN_INVALID_PARAMETERS = 5,
    GEN_UNKNOWN_OPERATOR = 6,
    GEN_MISPLACED_BREAK = 7,
    GEN_MISPLACED_CONTINUE = 8,
    GEN_SYNTAX_ERROR = 9,
    GEN_FUNCTION_DEFINED = 10,
    GEN_NESTED_FUNCTION = 11,
    GEN_OUTSIDE_FUNCTION = 12,
    GEN_MISPLACED_CASE = 13,
    GEN_NOT_CONSTANT = 15,
};

// One node under generation: the step it takes next and what its later steps
// need (its labels, the generator state saved at its start). The generator
// keeps these on a stack of its own instead of recursing, so however long a
// statement list or an operand chain, and however deep a nesting the parser
// accepts, the native stack stays flat.
struct sScriptGenFrame {
    const sScriptParseNode* node = nullptr;
    std::int32_t step = 0;
    // An assignment target: stores into the element instead of loading it.
    bool store = false;
    // A call's argument count; a for loop's variable slot; a switch's first
    // case entry; a ',' node's call frame (-1 outside an argument list).
    std::int32_t value = -1;
    std::int32_t labels[3] = {0, 0, 0};
    std::int32_t saved[3] = {0, 0, 0};
};

// What a step asks for next: a child to generate first (none generates
// nothing), or the end of the frame.
struct sScriptGenStep {
    const sScriptParseNode* child = nullptr;
    bool done = false;
    bool store = false;
    // The index of the call frame whose counter the child's ',' nodes raise.
    std::int32_t counterFrame = -1;
};

inline constexpr sScriptGenStep kFrameDone{nullptr, true};

// The step that generates child k of the frame's node next.
sScriptGenStep childOf(const sScriptGenFrame& frame, int k);

// Turns the syntax tree of one top-level statement into bytecode through the
// assembler. Its state (loop and switch labels, the cases of open switches,
// the function being defined) is back to none after every complete statement;
// the compiler resets it after a failure.
class sScriptCodeGenerator {
public:
    explicit sScriptCodeGenerator(sScriptAssembler& assembler) : assembler_(assembler) {}
    sScriptCodeGenerator(const sScriptCodeGenerator&) = delete;
    sScriptCodeGenerator& operator=(const sScriptCodeGenerator&) = delete;

    // 0 when the statement's code was emitted, else the compile error code: an
    // int thrown by the generator or the assembler, 1 for anything else thrown.
    int generate(const sScriptParseNode* node);
    // Generates one node and everything below it; throws the error codes.
    void genNode(const sScriptParseNode* node);
    void reset();

private:
    // The driver of the frame stack.
    void descend(const sScriptGenStep& next);
    sScriptGenStep advance(std::size_t index);
    void genLeaf(const sScriptParseNode& node);

    // Expressions and assignments (code_generator_expressions.cpp).
    sScriptGenStep genOperator(std::size_t index);
    sScriptGenStep genBinary(sScriptGenFrame& frame, std::uint8_t opcode);
    sScriptGenStep genUnary(sScriptGenFrame& frame, std::uint8_t opcode);
    sScriptGenStep genAssign(sScriptGenFrame& frame);
    sScriptGenStep genCompoundAssign(sScriptGenFrame& frame, std::uint8_t opcode);
    sScriptGenStep genIncrement(sScriptGenFrame& frame, std::uint8_t opcode);
    sScriptGenStep genElement(sScriptGenFrame& frame);
    sScriptGenStep genCall(sScriptGenFrame& frame, std::size_t index);
    sScriptGenStep genList(sScriptGenFrame& frame);
    sScriptGenStep genUnknown(sScriptGenFrame& frame);
    // A plain variable target is stored at once; an element gets a frame.
    sScriptGenStep assignTarget(const sScriptParseNode* target);
    // The id of a function's name node.
    std::int32_t functionIdOf(const sScriptParseNode* node);

    // Statements (code_generator_statements.cpp).
    sScriptGenStep genSequence(sScriptGenFrame& frame);
    sScriptGenStep genExpression(sScriptGenFrame& frame);
    // Also the conditional expression, whose branches leave one value.
    sScriptGenStep genIf(sScriptGenFrame& frame);
    sScriptGenStep genWhile(sScriptGenFrame& frame);
    sScriptGenStep genFor(sScriptGenFrame& frame);
    sScriptGenStep genSwitch(sScriptGenFrame& frame);
    void genSwitchDispatch(sScriptGenFrame& frame);
    void genCase(const sScriptParseNode& node);
    void genDefault();
    sScriptGenStep genFunction(sScriptGenFrame& frame);
    void genFunctionEntry(const sScriptParseNode& node);
    sScriptGenStep genReturn(sScriptGenFrame& frame);
    void genJump(const sScriptParseNode& node, std::int32_t label, int error);
    void genGlobal(const sScriptParseNode& node);
    void recordCase(std::int32_t label, const sScriptParseNode* constant);

    // Scope and checks.
    std::int32_t variableSlot(const std::string& name);
    std::int32_t variableSlotOf(const sScriptParseNode* node);
    void setFunctionScope(bool on);
    void saveLoopLabels(sScriptGenFrame& frame) const;
    void restoreLoopLabels(const sScriptGenFrame& frame);

    sScriptAssembler& assembler_;
    std::vector<sScriptGenFrame> frames_;
    std::int32_t continueLabel_ = -1;
    std::int32_t breakLabel_ = -1;
    std::int32_t switchSlot_ = 0;
    // One entry per case or default label of the open switches, in source
    // order; a default's constant is a null value.
    sScriptArray caseConstants_;
    std::vector<std::int32_t> caseLabels_;
    bool inFunction_ = false;
    std::set<std::string> declaredGlobals_;
};

// Throws 5 unless the operator node has exactly count children.
void checkChildCount(const sScriptParseNode& node, int count);
// Throws 5 unless low <= children <= high; returns the count.
int checkChildRange(const sScriptParseNode& node, int low, int high);
