#include "script/code_generator.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/script/compile_fixture.h"

namespace {

using CodeGeneratorTest = CompileFixture;

struct ShapeCase {
    const char* source;
    const char* listing;
};

// Listings: "op:operand", line records "9:file.line", jumps and calls "->" the
// index of their target in the listing. Every image starts with the unit
// marker and the guard jump over the body.
TEST_F(CodeGeneratorTest, StatementsGiveTheirCodeShapes)
{
    const ShapeCase cases[] = {
        // The first global is slot 1.
        {"$a = 1;", "2:1 3->end 9:1.1 41:1 35:1"},
        // A jump over the function, the marks last first, the entry, the body and the implicit return.
        {"function f($a, &$b) { return $a; }", "2:1 3->end 9:1.1 3->end 41:1 41:0 6:2 34:1 7 41:0 7"},
        // A builtin call: the arguments (a variable as a reference), the count, the id; the value is dropped.
        {"echo(\"x\", $g);", "2:1 3->end 9:1.1 43:\"x\" 36:1 41:2 5:-200 32"},
        // A script function called before its definition resolves to its entry.
        {"f(1); function f($x) { return $x; }", "2:1 3->end 9:1.1 41:1 41:1 4->8 32 3->end 41:0 6:1 34:1 7 41:0 7"},
        // Inside a function only a declared name is global.
        {"function f() { global $g; $l = $g; }", "2:1 3->end 9:1.1 3->end 6:0 36:1 33:1 41:0 7"},
        // A line record before each construct on a new line.
        {"if ($a)\n  $b = 1;\nelse\n  $b = 2;", "2:1 3->end 9:1.1 36:1 16->9 9:1.2 41:1 35:2 3->end 9:1.4 41:2 35:2"},
        // continue goes to the top, break to the exit.
        {"while ($i < 3) { $i += 1; if ($i == 2) continue; break; }",
         "2:1 3->end 9:1.1 36:1 41:3 64 16->end 36:1 41:1 80 35:1 36:1 41:2 69 16->16 3->3 3->end 3->3"},
        // The end is tested before every pass; the increment follows the body.
        {"for ($i = 1 to $n) echo($i);",
         "2:1 3->end 9:1.1 41:1 35:1 36:1 36:2 66 16->end 36:1 41:1 5:-200 32 36:1 41:1 80 35:1 3->5"},
        // The body first, then the dispatch; a negated constant is recorded negated.
        {"switch ($s) { case -2: $t = 1; case \"a\\tb\": ; default: break; }",
         "2:1 3->end 9:1.1 3->8 41:1 35:2 3->end 3->end 41:-2 36:1 69 17->4 43:\"a\tb\" 36:1 69 17->6 3->6"},
        // The index is generated for the read and again for the write.
        {"$a[$i] += 2;", "2:1 3->end 9:1.1 36:1 40:2 41:2 80 36:1 39:2"},
        // The value of an increment is the element read once more after the store.
        {"$b = $a[0]++;", "2:1 3->end 9:1.1 41:0 40:1 41:1 80 41:0 39:1 41:0 40:1 35:2"},
        // String literals resolve escapes, text literals keep them; a negated float.
        {"$a = \"a\\tb\"; $b = |c\\td|; $c = -1.5;", "2:1 3->end 9:1.1 43:\"a\tb\" 35:1 43:\"c\\td\" 35:2 44:1.5 84 35:3"},
        // && and || evaluate both operands; the conditional leaves one value.
        {"$r = f() && !$x || $y ? 1 : 2; function f() { ; }",
         "2:1 3->end 9:1.1 41:0 4->16 36:1 51 48 36:2 49 16->13 41:1 3->14 41:2 35:3 3->end 6:0 41:0 7"},
        {"exit; return; return 4;", "2:1 3->end 9:1.1 8 41:0 7 41:4 7"},
    };
    for (const ShapeCase& c : cases) {
        compileOk(c.source);
        EXPECT_EQ(listing(), c.listing) << c.source;
    }
}

TEST_F(CodeGeneratorTest, EmptyStatementsAndCommentsGiveOnlyTheUnitBlock)
{
    compileOk("  /* nothing */ \n // at all\n");
    EXPECT_EQ(program.code().size(), 10);
    EXPECT_EQ(listing(), "2:1 3->end");
    compileOk(";;");
    EXPECT_EQ(listing(), "2:1 3->end 9:1.1");
}

struct ErrorCase {
    const char* source;
    const char* message;
    int line;
};

TEST_F(CodeGeneratorTest, MisplacedAndMalformedStatementsAreCompileErrors)
{
    const ErrorCase cases[] = {
        {"\nbreak;", "{7} misplaced break", 2},
        {"while (1) { switch ($a) { case 1: ; } }\nswitch ($a) { case 1: continue; }", "{8} misplaced continue", 2},
        {"case 1: ;", "{13} misplaced case", 1},
        {"default: ;", "{13} misplaced case", 1},
        {"global $a;", "{12} statement outside function definition", 1},
        {"function f() {\n function g() { ; }\n}", "{11} nested function definition", 3},
        {"function f() { ; }\nfunction f() { ; }", "{10} function already defined", 2},
        {"switch ($a) { case -$b: ; }", "{15} non constant expresion", 1},
        {"switch ($a) { case |t|: ; }", "{4} invalid node error", 1},
        {"$a = 1; @", "{9} syntax error", 1},
        // A function defined in a loop or a switch has no loop or switch around its body.
        {"while (1) { function f() { break; } }", "{7} misplaced break", 1},
        {"while (1) { function f() { continue; } }", "{8} misplaced continue", 1},
        {"switch ($a) { case 1: function f() { case 2: ; } }", "{13} misplaced case", 1},
        {"switch ($a) { default: function f() { default: ; } }", "{13} misplaced case", 1},
    };
    for (const ErrorCase& c : cases) {
        const CompileOutcome outcome = compileUnits({c.source});
        EXPECT_EQ(outcome.result, 15) << c.source;
        EXPECT_EQ(outcome.errors[0], c.message) << c.source;
        EXPECT_EQ(outcome.lines[0], c.line) << c.source;
    }
}

struct RunCase {
    const char* source;
    const char* output;
};

TEST_F(CodeGeneratorTest, CompiledStatementsRunAsWritten)
{
    const RunCase cases[] = {
        {"$a = 1; $b = $a++; echo($b, $a);", "22"},
        {"$a[1] = 5; $a[1] += 2; $a[1]--; echo($a[1]);", "6"},
        // Both operands of && are called, whatever the first gives.
        {"function t() { echo(\"t\"); return 0; } function u() { echo(\"u\"); return 1; }"
         " if (t() && u()) echo(\"y\"); else echo(\"n\");",
         "tun"},
        // No case matches and no default: on after the switch.
        {"$s = 9; switch ($s) { case 1: echo(\"one\"); } echo(\"after\");", "after"},
        // Two defaults: the later one is taken; cases fall through until a break.
        {"$s = 9; switch ($s) { default: echo(\"d1\"); break; case 2: echo(\"two\"); default: echo(\"d2\"); case 3: "
         "echo(\"three\"); break; case 4: echo(\"four\"); }",
         "d2three"},
        {"$s = \"b\"; switch ($s) { case \"a\": echo(1); break; case \"b\": echo(2); break; }", "2"},
        {"$s = -2; switch ($s) { case 2: echo(\"+\"); break; case -2: echo(\"-\"); break; }", "-"},
        // A function's variables are its own; a declared global is the top-level one.
        {"$v = 1; $w = 1; function f() { global $w; $v = 5; $w = 7; } f(); echo($v, $w);", "17"},
        // continue in a for loop goes to the increment; break leaves it.
        {"for ($i = 1 to 10) { if ($i == 2) continue; if ($i == 5) break; echo($i); }", "134"},
        {"$i = 0; while ($i < 3) { $i++; switch ($i) { case 2: continue; } echo($i); }", "13"},
        {"function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); } echo(fib(15));", "610"},
        {"function set(&$x) { $x = 3; } $a = 1; set($a); echo($a);", "3"},
        // A function inside a loop does not take the loop's labels along.
        {"$i = 0; while (1) { function f() { return 2; } $i += f(); if ($i > 5) break; } echo($i);", "6"},
        {"echo(1, 2.5, \"x\" . 3, 7 % 4, -(2 - 5), !0);", "12.500000x3331"},
    };
    for (const RunCase& c : cases) {
        compileOk(c.source);
        EXPECT_EQ(runProgram(), c.output) << c.source;
    }
}

}  // namespace
