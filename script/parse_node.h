#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "script/script_tokens.h"

// One node of a statement's syntax tree, allocated on its own. Which fields
// hold data depends on the kind: character (NODE_BYTE), value (NODE_INT),
// floatValue (NODE_FLOAT), text (NODE_STRING, NODE_TEXT, NODE_NAME, and the
// name of a NODE_VARIABLE with byReference), op, count and child (NODE_OPERATOR).
// A list of items is a left-nested chain of ',' operators.
struct sScriptParseNode {
    static constexpr int kMaxChildren = 4;

    std::uint32_t kind = NODE_BYTE;
    std::int32_t line = 0;
    std::uint8_t character = 0;
    std::int32_t value = 0;
    double floatValue = 0.0;
    std::string text;
    std::uint8_t byReference = 0;
    std::int32_t op = 0;
    std::int32_t count = 0;
    std::array<sScriptParseNode*, kMaxChildren> child{};
    // Used only while freeParseNode takes the tree apart.
    sScriptParseNode* nextToFree = nullptr;

    // The variable's name, without "&" and "$".
    const std::string& name() const { return text; }
};

// Each maker allocates and fills one node; texts are copied and cut to 3072
// characters. When no memory can be had they report "out of memory" through
// parseOutOfMemory, which throws 3.
sScriptParseNode* makeByteNode(int line, std::uint8_t character);
sScriptParseNode* makeIntNode(int line, std::int32_t value);
sScriptParseNode* makeFloatNode(int line, double value);
sScriptParseNode* makeStringNode(int line, std::string_view text);
// Removes a leading "|" and then a trailing "|".
sScriptParseNode* makeTextNode(int line, std::string_view text);
sScriptParseNode* makeNameNode(int line, std::string_view text);
// Skips a leading "&" (setting byReference), then the "$".
sScriptParseNode* makeVariableNode(int line, std::string_view text);
// Takes ownership of the children, also when it fails.
sScriptParseNode* makeOperatorNode(int line, int op, std::initializer_list<sScriptParseNode*> children);

// Frees a node and everything below it with constant native stack, however
// long a chain of statements or operands is; a null node is ignored.
void freeParseNode(sScriptParseNode* node) noexcept;
