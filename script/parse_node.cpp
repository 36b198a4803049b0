/*
 * Builds and frees the nodes of a statement's syntax tree. Leaves come from allocateNode, by way
 * of makeTextKind when they carry text, and makeOperatorNode hangs finished children below a new
 * node, so a tree grows from its leaves up. A maker returns a filled node or throws with nothing
 * of its own left allocated. freeParseNode takes back a whole tree from its root.
 */
#include "script/parse_node.h"

#include <new>

#include "foundation/result_codes.h"

#include "script/parser.h"

namespace {

sScriptParseNode* allocateNode(std::uint32_t kind, int line) {
    auto* node = new (std::nothrow) sScriptParseNode;
    // This call throws, so the lines below it and the callers never see a null node.
    if (node == nullptr) parseOutOfMemory("out of memory");
    node->kind = kind;
    node->line = line;
    return node;
}

std::string_view cutText(std::string_view text) {
    return text.substr(0, static_cast<std::size_t>(kScriptTokenTextMax));
}

sScriptParseNode* makeTextKind(std::uint32_t kind, int line, std::string_view text) {
    sScriptParseNode* node = allocateNode(kind, line);
    // Copying the text may allocate. Nothing else points to the node yet, so it has to be deleted
    // before the error is passed on.
    try {
        node->text.assign(cutText(text));
    } catch (const std::bad_alloc&) {
        delete node;
        parseOutOfMemory("out of memory");
    }
    return node;
}

}  // namespace

sScriptParseNode* makeByteNode(int line, std::uint8_t character) {
    sScriptParseNode* node = allocateNode(NODE_BYTE, line);
    node->character = character;
    return node;
}

sScriptParseNode* makeIntNode(int line, std::int32_t value) {
    sScriptParseNode* node = allocateNode(NODE_INT, line);
    node->value = value;
    return node;
}

sScriptParseNode* makeFloatNode(int line, double value) {
    sScriptParseNode* node = allocateNode(NODE_FLOAT, line);
    node->floatValue = value;
    return node;
}

sScriptParseNode* makeStringNode(int line, std::string_view text) { return makeTextKind(NODE_STRING, line, text); }

sScriptParseNode* makeTextNode(int line, std::string_view text) {
    if (!text.empty() && text.front() == '|') text.remove_prefix(1);
    // Emptiness is tested again because the step above may have taken the only character: "|"
    // gives an empty text.
    if (!text.empty() && text.back() == '|') text.remove_suffix(1);
    return makeTextKind(NODE_TEXT, line, text);
}

sScriptParseNode* makeNameNode(int line, std::string_view text) { return makeTextKind(NODE_NAME, line, text); }

sScriptParseNode* makeVariableNode(int line, std::string_view text) {
    const bool byReference = !text.empty() && text.front() == '&';
    if (byReference) text.remove_prefix(1);
    // Drops one character whatever it is: "&$abc" gives "abc" with byReference 1, "$abc" gives
    // "abc" with 0.
    if (!text.empty()) text.remove_prefix(1);
    sScriptParseNode* node = makeTextKind(NODE_VARIABLE, line, text);
    node->byReference = byReference ? 1 : 0;
    return node;
}

sScriptParseNode* makeOperatorNode(int line, int op, std::initializer_list<sScriptParseNode*> children) {
    // No production has more children than a node holds; a caller that gives
    // more is a fault of the program.
    const bool fits = children.size() <= sScriptParseNode::kMaxChildren;
    // allocateNode would throw at once and leak the children, so the node is allocated here and a
    // failure can free them first.
    auto* node = fits ? new (std::nothrow) sScriptParseNode : nullptr;
    if (node == nullptr) {
        for (sScriptParseNode* child : children) freeParseNode(child);
        if (!fits) throw rvPrograming;
        parseOutOfMemory("out of memory");
    }
    node->kind = NODE_OPERATOR;
    node->line = line;
    node->op = op;
    // A null child keeps its slot and is counted, so the children after it stay in position.
    for (sScriptParseNode* child : children) node->child[static_cast<std::size_t>(node->count++)] = child;
    return node;
}

void freeParseNode(sScriptParseNode* node) noexcept {
    // A list of nodes still to free instead of recursion: a left-nested chain
    // of 100,000 statements keeps the native stack flat and needs no memory.
    sScriptParseNode* pending = node;
    if (pending != nullptr) pending->nextToFree = nullptr;
    while (pending != nullptr) {
        sScriptParseNode* current = pending;
        pending = current->nextToFree;
        for (int i = 0; i < current->count; ++i) {
            sScriptParseNode* child = current->child[static_cast<std::size_t>(i)];
            if (child == nullptr) continue;
            // Children are linked in before their parent is deleted, as it holds the pointers to
            // them. A node may hang below one parent only, or it would be deleted twice.
            child->nextToFree = pending;
            pending = child;
        }
        delete current;
    }
}
