#pragma once

#include <functional>

struct sScriptParseNode;

// The parser hands each complete top-level statement to this hook, frees the
// tree when it returns, and goes on while it answers 0. The compiler installs
// its code generator here.
using sScriptStatementHook = std::function<int(const sScriptParseNode* statement)>;
// Records a message as a compile error ("parse error", "parser stack overflow",
// "out of memory").
using sScriptParseErrorHook = std::function<void(const char* message)>;

// The parser has one process-wide pair of hooks; it is used only inside a
// compile, under the compiler's lock.
void setParserHooks(sScriptStatementHook statement, sScriptParseErrorHook error);

// Parses the current segment, pulling tokens with yylex: 0 when the segment
// was accepted (also when a token that cannot begin a statement stands between
// two top-level statements: the rest is left unread), 1 on a syntax error or
// a statement the hook refused, 2 when the stacks would pass 10000 entries.
// An exception thrown by the scanner, the node makers or the hook is passed
// on after every tree of the unfinished statement has been freed.
int yyparse();
void yyerror(const char* message);
// Records the message and throws 3.
[[noreturn]] void parseOutOfMemory(const char* message);
