/*
 * Feeds source text to yyparse and checks the statement trees it hands to a hook, the messages it
 * reports and the value it returns. Most tests go through parse, which installs recording hooks,
 * sets up the scanner input, runs the parser and removes the hooks again; the trees are compared
 * as text made by render. Hooks and scanner position are shared state, so a test that installs its
 * own hooks must clear them before the variables they capture go away. A return of 0 means the
 * parser ended normally, 1 a grammar error or a refused statement, and 2 a full stack. The last
 * tests cover memory: deep nesting, long chains, exceptions and the node makers.
 */
#include "script/parser.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "script/parse_node.h"
#include "tests/script/scanner_input.h"

namespace {

// Operators of one character use the character code itself as their op, so only the named tokens
// need an entry.
std::string operatorName(int op) {
    struct Name {
        int op;
        const char* name;
    };
    constexpr Name names[] = {
        {TOKEN_EXPRESSION, "expr"}, {TOKEN_INDEX, "index"}, {TOKEN_CALL, "call"}, {TOKEN_NEGATE, "neg"},
        {TOKEN_NOT, "not"}, {TOKEN_AND, "&&"}, {TOKEN_OR, "||"}, {TOKEN_GE, ">="}, {TOKEN_LE, "<="},
        {TOKEN_EQ, "=="}, {TOKEN_NE, "!="}, {TOKEN_INCREMENT, "++"}, {TOKEN_DECREMENT, "--"},
        {TOKEN_ADD_ASSIGN, "+="}, {TOKEN_SUB_ASSIGN, "-="}, {TOKEN_MUL_ASSIGN, "*="}, {TOKEN_DIV_ASSIGN, "/="},
        {TOKEN_CAT_ASSIGN, ".="}, {TOKEN_MOD_ASSIGN, "%="}, {TOKEN_WHILE, "while"}, {TOKEN_FOR, "for"},
        {TOKEN_SWITCH, "switch"}, {TOKEN_CASE, "case"}, {TOKEN_DEFAULT, "default"}, {TOKEN_IF, "if"},
        {TOKEN_BREAK, "break"}, {TOKEN_CONTINUE, "continue"}, {TOKEN_EXIT, "exit"}, {TOKEN_RETURN, "return"},
        {TOKEN_FUNCTION, "function"}, {TOKEN_GLOBAL, "global"},
    };
    for (const Name& n : names)
        if (n.op == op) return n.name;
    // An op of 43 gives "+". A token of 256 or more that is not listed gives "op" and its number,
    // so a tree with an unexpected operator still renders and shows up in the comparison.
    return op < 256 ? std::string(1, static_cast<char>(op)) : "op" + std::to_string(op);
}

// A tree as "(op child ...)", leaves as written in the source ("text:" for a
// text literal, "byte:" and the code for a bad character, "f" for a float).
std::string render(const sScriptParseNode* node) {
    // A missing child is a null pointer: the empty statement ";" has two and renders as "(; null
    // null)".
    if (node == nullptr) return "null";
    switch (node->kind) {
    case NODE_BYTE: return "byte:" + std::to_string(node->character);
    case NODE_INT: return std::to_string(node->value);
    case NODE_FLOAT: return "f" + std::to_string(node->floatValue);
    case NODE_STRING: return node->text;
    case NODE_TEXT: return "text:" + node->text;
    case NODE_NAME: return node->text;
    case NODE_VARIABLE: return (node->byReference ? "&$" : "$") + node->name();
    default: break;
    }
    std::string out = "(" + operatorName(node->op);
    // Children are rendered by recursion, one call per level. The test with chains of 100000 links
    // therefore walks them in a loop and does not use render.
    for (int i = 0; i < node->count; ++i) out += " " + render(node->child[static_cast<std::size_t>(i)]);
    return out + ")";
}

// One parse of a text through a recording statement hook.
struct ParseRun {
    // Stays -1 when yyparse leaves by an exception, in which case thrown holds the code instead.
    int result = -1;
    int thrown = 0;
    std::vector<std::string> statements;
    std::vector<int> statementLines;  // each root node's line
    std::vector<int> scannerLines;    // the scanner's line when it was handed over
    std::vector<std::string> errors;
};

// refuseAt: the hook answers 9 for that statement (counting from 0).
ParseRun parse(std::string_view text, int refuseAt = -1, int startLine = 1) {
    ParseRun run;
    // The hooks capture run by reference and must not outlive this function. Each tree is turned
    // into text while the hook has it, so nothing depends on how long its nodes live.
    setParserHooks(
        [&run, refuseAt](const sScriptParseNode* statement) {
            run.statements.push_back(render(statement));
            run.statementLines.push_back(statement->line);
            run.scannerLines.push_back(scannerLine());
            // The statement has been added already, so its index is the size less one: with
            // refuseAt 1 the second statement finds size 2 and answers 9. The default of -1
            // matches none.
            return static_cast<int>(run.statements.size()) - 1 == refuseAt ? 9 : 0;
        },
        [&run](const char* message) { run.errors.emplace_back(message); });
    ScannerInput input(text, startLine);
    // An int thrown by the scanner or a hook is recorded, so that the hooks are still cleared
    // below before run is returned.
    try {
        run.result = yyparse();
    } catch (int code) {
        run.thrown = code;
    }
    setParserHooks(nullptr, nullptr);
    return run;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    // The separator is left out while the text is still empty, so a single item comes out
    // unchanged. Comparing the joined errors with "parse error" thus also shows that it was
    // reported once.
    for (const std::string& item : items) out += (out.empty() ? "" : " | ") + item;
    return out;
}

TEST(Parser, StatementsBuildTheirTrees) {
    struct Case {
        const char* text;
        const char* trees;
    };
    // Lists hang to the left: g($x, 2, $y) gives (, (, $x 2) $y), and the statements of a block
    // nest in the same way under ";". A block of one statement is that statement alone. An else
    // belongs to the nearest if. A function keeps its body before its parameters and has no third
    // child without them. The named constants become plain integers, so TIMEOUT is -1, while a
    // written -2 is a neg node over 2. A bad character between statements is handed over as a
    // statement of its own.
    const Case cases[] = {
        {";", "(; null null)"},
        {"$a = 1; $b += 2; $c -= 3; $d *= 4; $e /= 5; $f .= 6; $g %= 7;",
         "(= $a 1) | (+= $b 2) | (-= $c 3) | (*= $d 4) | (/= $e 5) | (.= $f 6) | (%= $g 7)"},
        {"$a[$i + 1] = \"x\\\"y\";", "(= (index $a (+ $i 1)) \"x\\\"y\")"},
        {"$a++; $b[0]--;", "(expr (++ $a)) | (expr (-- (index $b 0)))"},
        {"while ($a) { f(); g($x, 2, $y); }",
         "(while $a (; (expr (call f)) (expr (call g (, (, $x 2) $y)))))"},
        {"for ($i = 1 to $n) ;", "(for $i 1 $n (; null null))"},
        {"switch ($v) { case 1: case -2: case - $x: default: break; }",
         "(switch $v (; (; (; (; (case 1) (case (neg 2))) (case (neg $x))) (default)) (break)))"},
        {"if ($a) $b = 1; else if ($c) exit; else return;", "(if $a (= $b 1) (if $c (exit) (return)))"},
        {"if ($a) if ($b) continue; else return $x;", "(if $a (if $b (continue) (return $x)))"},
        {"function f(&$a, $b) { return $a; }", "(function f (return $a) (, &$a $b))"},
        {"FUNCTION g() { ; }", "(function g (; null null))"},
        {"{ function h($p) { global $a, $b, $c; } }", "(function h (global (, (, $a $b) $c)) $p)"},
        {"{ $a = 1; }", "(= $a 1)"},
        {"f(TRUE, false, TIMEOUT, notfound, INVALIDINPUT, event, EVENTFAILED, 1.5, |a\\|b|, TYPE_DATE);",
         "(expr (call f (, (, (, (, (, (, (, (, (, 1 0) -1) -2) -3) -4) -5) f1.500000) text:a\\|b) 6)))"},
        {"@ ~", "byte:64 | byte:126"},
        {"", ""},
        {"/* only */ # comments\n// here\n", ""},
    };
    for (const Case& c : cases) {
        const ParseRun run = parse(c.text);
        EXPECT_EQ(run.result, 0) << c.text;
        EXPECT_EQ(joined(run.statements), c.trees) << c.text;
        EXPECT_TRUE(run.errors.empty()) << c.text;
    }
}

TEST(Parser, OperatorsBindByPrecedenceAndAssociativity) {
    struct Case {
        const char* expression;
        const char* tree;
    };
    // Some levels differ from C: || binds tighter than &&, the comparisons and equalities share
    // one level and group from the left, and "." binds tighter than "*". So $a * $b . $c
    // multiplies $a by the joined text. Unary minus binds tighter still. The space in "$a- -$b"
    // matters, because "--" is read as one token.
    const Case cases[] = {
        {"$a || $b && $c", "(&& (|| $a $b) $c)"},
        {"$a < $b == $c != $d", "(!= (== (< $a $b) $c) $d)"},
        {"$a >= $b > $c <= $d", "(<= (> (>= $a $b) $c) $d)"},
        {"$a == $b + $c", "(== $a (+ $b $c))"},
        {"$a - $b - $c", "(- (- $a $b) $c)"},
        {"$a + $b * $c % $d / $e", "(+ $a (/ (% (* $b $c) $d) $e))"},
        {"$a * $b . $c", "(* $a (. $b $c))"},
        {"$a . $b + $c", "(+ (. $a $b) $c)"},
        {"- $a . $b", "(. (neg $a) $b)"},
        {"- $a + $b", "(+ (neg $a) $b)"},
        {"! $a == $b", "(== (not $a) $b)"},
        {"$a- -$b", "(- $a (neg $b))"},
        {"$a ? $b ? $c : $d : $e", "(? $a (? $b $c $d) $e)"},
        {"$a ? $b : $c + $d", "(? $a $b (+ $c $d))"},
        {"$a && $b ? 1 : 2", "(? (&& $a $b) 1 2)"},
        {"($a + $b) * f($c)[0]", ""},
        {"($a + $b) * f($c)", "(* (+ $a $b) (call f $c))"},
    };
    for (const Case& c : cases) {
        const ParseRun run = parse(std::string("$x = ") + c.expression + ";");
        // An empty tree marks an expression the grammar refuses, here an index on a call result;
        // then no statement may arrive and the result must be 1.
        const std::string expected = *c.tree ? std::string("(= $x ") + c.tree + ")" : "";
        EXPECT_EQ(joined(run.statements), expected) << c.expression;
        EXPECT_EQ(run.result, *c.tree ? 0 : 1) << c.expression;
    }
}

TEST(Parser, GrammarErrorsAndStrayTokens) {
    struct Case {
        const char* text;
        int result;
        const char* trees;  // the statements handed over before the end
        bool parseError;
    };
    // Inside a statement a wrong token is an error: result 1 and one message. Statements finished
    // before it have already gone to the hook, so "$a = 1;" is kept, while the block after it is
    // not handed over in part. The same "}" is an error in "if ($a) }", where a statement is still
    // due, but ends the parse with 0 once the if is complete.
    const Case cases[] = {
        {"$a = $b ? $c : $d ? $e : $f;", 1, "", true},
        {"{ }", 1, "", true},
        {"function f() { }", 1, "", true},
        {"switch ($a) { }", 1, "", true},
        {"for ($a[1] = 1 to 2) ;", 1, "", true},
        {"switch ($a + 1) { ; }", 1, "", true},
        {"f;", 1, "", true},
        {"$a = $b = 1;", 1, "", true},
        {"$a--$b;", 1, "", true},
        {"$a = 1 + @;", 1, "", true},
        {"$a = 1; { $b = 2; ) }", 1, "(= $a 1)", true},
        {"f($x, &$y);", 1, "", true},
        {"if ($a) }", 1, "", true},
        // Between top-level statements a token that cannot begin one ends the parse quietly.
        {"$a = 1; } $b = 2;", 0, "(= $a 1)", false},
        {"$a = 1; ++$b;", 0, "(= $a 1)", false},
        {"&$r = 1;", 0, "", false},
        {"else $a = 1;", 0, "", false},
        {") $a = 1;", 0, "", false},
        {"if ($a) $b = 1; } $c = 2;", 0, "(if $a (= $b 1))", false},
    };
    for (const Case& c : cases) {
        const ParseRun run = parse(c.text);
        EXPECT_EQ(run.result, c.result) << c.text;
        EXPECT_EQ(joined(run.statements), c.trees) << c.text;
        EXPECT_EQ(joined(run.errors), c.parseError ? "parse error" : "") << c.text;
    }
}

TEST(Parser, ARefusedStatementEndsTheParseWithoutAMessage) {
    // Statement 1 is the bad character "@", so $b and $c never arrive. The result is 1 as for a
    // grammar error, and only the missing message tells the two apart.
    const ParseRun run = parse("$a = 1; @ $b = 2; $c = 3;", 1);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(joined(run.statements), "(= $a 1) | byte:64");
    EXPECT_TRUE(run.errors.empty());
    // An if without else is refused with the next statement's first token already read.
    const ParseRun early = parse("if ($a) $b = 1; $c = 2;", 0);
    EXPECT_EQ(early.result, 1);
    EXPECT_EQ(joined(early.statements), "(if $a (= $b 1))");
}

TEST(Parser, NodesCarryTheLineOfTheirFirstToken) {
    const ParseRun run = parse("$a =\n  1 +\n  $b;\n\nif ($c)\n  $d = 2;\n\n$e = 3;\nwhile ($f) $g = 4;", -1, 5);
    ASSERT_EQ(run.statements.size(), 4u);
    EXPECT_EQ(run.statementLines, (std::vector<int>{5, 9, 12, 13}));
    // A statement is handed over as soon as its last token has been read; an
    // if without else only once the next token shows that no else follows.
    EXPECT_EQ(run.scannerLines, (std::vector<int>{7, 12, 12, 13}));

    std::vector<int> lines;
    setParserHooks(
        [&lines](const sScriptParseNode* statement) {
            const sScriptParseNode* sum = statement->child[1];
            lines = {statement->line, statement->child[0]->line, sum->line, sum->child[0]->line, sum->child[1]->line};
            return 0;
        },
        nullptr);
    ScannerInput input("$a =\n  1 +\n  $b;", 5);
    EXPECT_EQ(yyparse(), 0);
    EXPECT_EQ(lines, (std::vector<int>{5, 5, 6, 6, 7}));
    setParserHooks(nullptr, nullptr);
}

TEST(Parser, ErrorsLeaveTheScannerOnTheLineWhereTheyWereSeen) {
    int lineAtError = 0;
    // Without a statement hook the first assignment is simply accepted, and the parse goes on to
    // the error.
    setParserHooks(nullptr, [&lineAtError](const char*) { lineAtError = scannerLine(); });
    ScannerInput input("$a = 1;\n$b = (2\n+ 3\n;\n$c = 4;");
    EXPECT_EQ(yyparse(), 1);
    EXPECT_EQ(lineAtError, 4);
    setParserHooks(nullptr, nullptr);
}

TEST(Parser, StacksStopAt10000Entries) {
    // Every open bracket waits on the stack for its partner, so 10000 of them, with the start of
    // the assignment below, exceed the limit. The result 2 and a message of its own set this apart
    // from a grammar error.
    const ParseRun deep = parse("$a = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";");
    EXPECT_EQ(deep.result, 2);
    EXPECT_EQ(joined(deep.errors), "parser stack overflow");
    // The brackets leave no nodes behind: 4990 pairs around a 1 give the same tree as a bare 1.
    const ParseRun fits = parse("$a = " + std::string(4990, '(') + "1" + std::string(4990, ')') + ";");
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(joined(fits.statements), "(= $a 1)");
}

TEST(Parser, LongLeftChainsNeedNoStack) {
    // A list that grows to the left is reduced after each element, so its length takes no stack,
    // unlike the nested brackets above.
    std::string sum = "$a = 1";
    for (int i = 0; i < 100000; ++i) sum += " + 1";
    std::string block = "{";
    for (int i = 0; i < 100000; ++i) block += " $a = 1;";
    block += " }";
    for (const std::string& text : {sum + ";", block}) {
        int depth = 0;
        setParserHooks(
            [&depth](const sScriptParseNode* statement) {
                // The sum hangs below the assignment; the block is the chain itself.
                const sScriptParseNode* node = statement->op == '=' ? statement->child[1] : statement;
                // The sum has 100000 "+" nodes above its first 1, a leaf whose count of 0 ends the
                // walk. The block has 99999 ";" nodes and then the first assignment, which counts
                // as well, so both come to 100000.
                for (; node != nullptr && node->count > 0; node = node->child[0]) ++depth;
                return 0;
            },
            nullptr);
        ScannerInput input(text);
        EXPECT_EQ(yyparse(), 0);
        EXPECT_EQ(depth, 100000);
    }
    setParserHooks(nullptr, nullptr);
}

TEST(Parser, FreeingALongChainUsesConstantStack) {
    // One million nested operators freed on a thread with a 64 KiB stack:
    // recursion along the chain would overflow it.
    sScriptParseNode* chain = makeIntNode(1, 0);
    // Each round puts the chain so far into the first child, the same left-leaning shape the
    // parser builds for a long block.
    for (int i = 0; i < 1000000; ++i) chain = makeOperatorNode(1, ';', {chain, makeIntNode(1, i)});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    // The chain passes to the thread, which frees it; it must not be used here afterwards. The
    // lambda captures nothing, because pthread_create needs a plain function pointer.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* node) -> void* {
                      freeParseNode(static_cast<sScriptParseNode*>(node));
                      return nullptr;
                  },
                  chain),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // Freeing null must be allowed, since operator nodes can have null children.
    freeParseNode(nullptr);
}

TEST(Parser, AnExceptionInsideTheParseIsPassedOnAndTheTreesAreFreed) {
    // The scanner throws 2 in the middle of an unfinished statement.
    const ParseRun scanner = parse("$a = 1; while ($b) { $c = f(1, " + std::string(20000, 'x'));
    EXPECT_EQ(scanner.thrown, 2);
    EXPECT_EQ(joined(scanner.statements), "(= $a 1)");
    EXPECT_TRUE(scanner.errors.empty());

    // The hook throws on the first statement, while yyparse still holds it. The test uses its own
    // hook in place of parse, so it has to catch the code and clear the hooks itself.
    setParserHooks([](const sScriptParseNode*) -> int { throw 5; }, nullptr);
    ScannerInput input("$a = 1 + 2; $b = 3;");
    int thrown = 0;
    try {
        yyparse();
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 5);
    setParserHooks(nullptr, nullptr);
}

TEST(Parser, NodeMakersCopyAndCutTheirTexts) {
    struct Case {
        sScriptParseNode* node;
        std::uint32_t kind;
        std::string text;
        int byReference;
    };
    const std::string longText(5000, 'q');
    // The makers drop the marks around a text: both bars, the "$" and the "&", which survives as
    // byReference 1. A lone bar gives an empty text. A string of 5000 characters is cut to its
    // first 3072.
    const Case cases[] = {
        {makeTextNode(1, "|a|"), NODE_TEXT, "a", 0},
        {makeTextNode(1, "|"), NODE_TEXT, "", 0},
        {makeVariableNode(1, "$name"), NODE_VARIABLE, "name", 0},
        {makeVariableNode(1, "&$name"), NODE_VARIABLE, "name", 1},
        {makeStringNode(1, longText), NODE_STRING, longText.substr(0, 3072), 0},
        {makeNameNode(2, "f"), NODE_NAME, "f", 0},
    };
    // The checks are EXPECT and not ASSERT, so a failed one does not leave the loop and every node
    // is still freed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->kind, c.kind);
        EXPECT_EQ(c.node->text, c.text);
        EXPECT_EQ(c.node->byReference, c.byReference);
        freeParseNode(c.node);
    }
}

}  // namespace
