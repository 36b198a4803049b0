#pragma once

#include <cstdint>

// Token codes shared by the scanner, the parser and the code generator. End of
// input is 0; single characters that are tokens by themselves are their own
// character code; every other token has a code from 258 on. Some codes are
// never scanned: they name operators of syntax-tree nodes.
enum escripttoken : std::int32_t {
    TOKEN_END = 0,
    TOKEN_BADCHAR = 258,
    TOKEN_INTEGER = 259,
    TOKEN_TRUE = 260,
    TOKEN_FALSE = 261,
    TOKEN_TIMEOUT = 262,
    TOKEN_NOTFOUND = 263,
    TOKEN_INVALIDINPUT = 264,
    TOKEN_EVENT = 265,
    TOKEN_EVENTFAILED = 266,
    TOKEN_FLOAT = 267,
    TOKEN_STRING = 268,
    TOKEN_TEXT = 269,
    TOKEN_NAME = 270,
    TOKEN_VARIABLE = 271,
    TOKEN_REFERENCE = 272,
    TOKEN_WHILE = 273,
    TOKEN_FOR = 274,
    TOKEN_TO = 275,
    TOKEN_SWITCH = 276,
    TOKEN_CASE = 277,
    TOKEN_DEFAULT = 278,
    TOKEN_IF = 279,
    TOKEN_BREAK = 280,
    TOKEN_CONTINUE = 281,
    TOKEN_FUNCTION = 282,
    TOKEN_RETURN = 283,
    TOKEN_GLOBAL = 284,
    TOKEN_EXIT = 285,
    TOKEN_CALL = 286,
    TOKEN_ELSE = 288,
    TOKEN_ADD_ASSIGN = 289,
    TOKEN_SUB_ASSIGN = 290,
    TOKEN_MUL_ASSIGN = 291,
    TOKEN_DIV_ASSIGN = 292,
    TOKEN_CAT_ASSIGN = 293,
    TOKEN_MOD_ASSIGN = 294,
    TOKEN_AND = 295,
    TOKEN_OR = 296,
    TOKEN_GE = 297,
    TOKEN_LE = 298,
    TOKEN_EQ = 299,
    TOKEN_NE = 300,
    TOKEN_MOD = 301,
    TOKEN_EXPRESSION = 302,
    TOKEN_INDEX = 303,
    TOKEN_INCREMENT = 304,
    TOKEN_DECREMENT = 305,
    TOKEN_NEGATE = 306,
    TOKEN_NOT = 307,
    TOKEN_LBRACKET = 308,
    TOKEN_RBRACKET = 309,
};

// The characters that the scanner returns as tokens of their own code.
constexpr char kScriptCharTokens[] = "(),:;?{}*+-./<=>";

// Kinds of syntax-tree nodes.
enum escriptnodekind : std::uint32_t {
    NODE_BYTE = 0,
    NODE_INT = 1,
    NODE_FLOAT = 2,
    NODE_STRING = 3,
    NODE_TEXT = 4,
    NODE_NAME = 5,
    NODE_VARIABLE = 6,
    NODE_OPERATOR = 7,
};

// Token texts, and the texts of syntax-tree nodes, hold at most this many characters.
constexpr int kScriptTokenTextMax = 3072;
