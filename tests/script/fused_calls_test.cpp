#include "tests/script/script_run_fixture.h"

namespace {

// Calls whose argument is a local and a constant, and returns of a local under
// a comparison, are taken at once when their values are plain ints; every
// other value, mode or depth goes step by step. Either way a script gives the
// same output and the same instruction count, whole and sliced one
// instruction at a time.
class FusedCalls : public ScriptRunTest {
protected:
    struct Run {
        ereturnvalue result;
        std::string output;
        std::string error;
        std::int32_t instructions;
    };
    Run runSliced(const std::string& source)
    {
        engine = std::make_unique<TestScriptEngine>();
        engine->envTable->name = kScriptPath;
        engine->setScriptPath(kScriptPath);
        engine->addSource(source, 1);
        EXPECT_EQ(engine->compile(), rvOK);
        ereturnvalue r = rvIncomplete;
        for (int slices = 0; r == rvIncomplete && slices < 10000000; ++slices)
            r = engine->resume(1);
        return {r, engine->output(1), engine->lastErrorText, engine->interpreter->instructionCount};
    }
    struct Case {
        const char* source;
        const char* output;
    };
    // Each script's output holds the expected text, and run one instruction a
    // slice it gives the same outcome after the same count.
    template <std::size_t N>
    void expectSameAsSteps(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            ScriptOutcome whole = runScript(c.source);
            ASSERT_EQ(whole.compiled, rvOK) << c.source;
            const std::int32_t instructions = engine->interpreter->instructionCount;
            const std::string text = whole.result == rvOK ? whole.page() : whole.error;
            EXPECT_NE(text.find(c.output), std::string::npos) << c.source << ": " << text;
            Run sliced = runSliced(c.source);
            EXPECT_EQ(sliced.result, whole.result) << c.source;
            EXPECT_EQ(sliced.result == rvOK ? sliced.output : sliced.error, text) << c.source;
            EXPECT_EQ(sliced.instructions, instructions) << c.source;
        }
    }
};

TEST_F(FusedCalls, GiveWhatTheStepsGive)
{
    const Case cases[] = {
        {"function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); } echo(fib(15));", "610"},
        // A string argument: the comparison and the subtraction convert it.
        {"function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); } echo(fib(\"12\"));", "144"},
        // A float: its comparison and its difference are no ints.
        {"function f($n) { if ($n <= 0) return $n; return f($n - 1); } echo(f(2.5));", "0"},
        {"function u($n) { if ($n > 50) return $n; return u($n + 1); } echo(u(0));", "51"},
        // The sum wraps around as the steps wrap it.
        {"function o($n) { if ($n < 0) return $n; return o($n + 2147483647); } echo(o(5));", "-2147483644"},
        // Deep the first time (frames made), then again at the same depths (frames kept).
        {"function d($n) { if ($n == 0) return $n; return d($n - 1); } echo(d(3000), d(3000));", "00"},
        // A callee with more variables than its argument starts them null.
        {"function v($n) { if ($n >= 3) return $n; $w = $w . \"x\"; echo($w); return v($n + 1); } echo(v(0));",
         "xxx3"},
        // A local made by a test after the arguments moves the running frame's
        // locals (its slot lies past their first storage) before the call reads them.
        {"function g($n) { if ($n < 1) return $n; if ($n > 9) echo($a, $b, $c, $d, $e, $f, $g, $h, $i, $j);"
         " if ($late) echo(\"no\"); return g($n - 1); } echo(g(3));",
         "0"},
        // A callee whose parameter is by reference gets no expression.
        {"function r(&$a) { $a = 1; return $a; } function s($n) { if ($n != 9) return $n; return r($n - 1); } "
         "echo(s(9));",
         "Runtime Error: Invalid function argument 1. Must be a variable"},
    };
    expectSameAsSteps(cases);
}

// Concatenations of constants and variables, element stores at a variable's
// index and a variable counted by a constant (with the loop's jump back) are
// taken at once too, with the same fall-backs.
TEST_F(FusedCalls, LoopsConcatenationsAndElementStoresGiveWhatTheStepsGive)
{
    const Case cases[] = {
        {"for ($i = 0 to 4) $a[$i] = \"item\" . $i; echo(join(\",\", $a), $i);", "item0,item1,item2,item3,item45"},
        {"function f() { for ($i = 0 to 3) $a[$i] = $i . \"x\"; return join(\"\", $a) . $i; } echo(f());",
         "0x1x2x3x4"},
        {"$b = \"q\"; $c = \"r\"; echo($b . $c, $c . \"\", \"\" . $b, \"s\" . \"t\", $b . $undefined);", "qrrqstq"},
        // A parameter by reference is resolved by the steps, as operand and as index.
        {"function g(&$s, &$k) { $s = $s . \"!\"; $t[$k] = $s; $k = $k + 1; return $t[1]; } $v = \"a\"; $n = 1;"
         " echo(g($v, $n), $v, $n);",
         "a!a!2"},
        // An index that is a text or a float is read as an int.
        {"$k = \"3\"; $f = 2.5; $a[$k] = \"z\"; $a[$f] = \"y\"; echo($a[3], $a[2]);", "zy"},
        // The variable that becomes an array is also the text stored in it.
        {"$a = \"s\"; $i = 0; $a[$i] = $a . \"t\"; echo($a[0]);", "st"},
        {"$n = 3; while ($n > 0) { echo($n); $n = $n - 1; } for ($i = 5 to 1) echo(\"no\");", "321"},
        // Counting a value that is no int, and past the int's range.
        {"$x = \"5\"; $x = $x + 1; $y = 2147483647; $y = $y + 1; $z = 1.5; $z = $z - 1; echo($x, \" \", $y, \" \", $z);",
         "6 -2147483648 0"},
    };
    expectSameAsSteps(cases);
}

}  // namespace

TEST_F(FusedCalls, AConcatenationFindsRoomOnAnEmptyOrFullStack)
{
    // The first thing a run does, on a stack that has no cells yet.
    ScriptOutcome first = runScript("$a = \"x\" . \"y\"; echo($a);");
    ASSERT_EQ(first.compiled, rvOK);
    EXPECT_EQ(first.result, rvOK) << first.error;
    EXPECT_EQ(first.page(), "xy");
    // The last argument of a call, with the earlier ones filling the stack up
    // to and past the sizes at which it grows.
    for (int count = 120; count <= 270; ++count) {
        std::string source = "function f(";
        std::string call = "$b = \"q\"; echo(f(";
        for (int i = 1; i <= count; ++i) {
            source += (i > 1 ? ", $p" : "$p") + std::to_string(i);
            call += i < count ? "0, " : "\"z\" . $b));";
        }
        source += ") { return $p" + std::to_string(count) + "; } " + call;
        ScriptOutcome outcome = runScript(source);
        ASSERT_EQ(outcome.compiled, rvOK) << count;
        EXPECT_EQ(outcome.result, rvOK) << count << outcome.error;
        EXPECT_EQ(outcome.page(), "zq") << count;
    }
}
