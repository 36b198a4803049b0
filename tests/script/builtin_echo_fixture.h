#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/script/script_run_fixture.h"

// Script functions for the tests' expressions, all on line 1.
inline constexpr std::string_view kHelpers =
    "function show($a) { $s = \"\"; for ($i = 0 to count($a) - 1) $s = $s . \"[\" . $a[$i] . \"]\"; return $s; } "
    "function ints($t) { $p = split(\",\", $t); $r = split(\"\"); for ($i = 0 to count($p) - 1) $r[$i] = $p[$i] + 0;"
    " return $r; } ";

// Runs script source as one unit through an engine on the core interpreter,
// with every core builtin, and compares what it shows.
class BuiltinEchoTest : public ScriptRunTest {
public:
    // The unit's output, or "failed: " and the text of the compile error or
    // of the run's failure.
    std::string run(const std::string& source)
    {
        const ScriptOutcome outcome = runScript(source);
        if (outcome.compiled != rvOK)
            return "failed: " + outcome.compileError;
        if (outcome.result != rvOK)
            return "failed: " + outcome.error;
        return outcome.outputs.at(0);
    }

    // The output of echo(expression). The expression may use show(array),
    // which writes each element in brackets, and ints(text), the integers of
    // a text such as "3,1,2" as an array.
    std::string echo(const std::string& expression) { return run(std::string(kHelpers) + "echo(" + expression + ");"); }

    struct EchoCase {
        std::string expression;
        std::string expected;
    };
    void expectEchoes(std::initializer_list<EchoCase> cases)
    {
        for (const EchoCase& c : cases)
            EXPECT_EQ(echo(c.expression), c.expected) << c.expression;
    }

    // What a run shows when a builtin's count rule is broken on line 1.
    static std::string countError(std::string_view label, int expected, int provided, bool minimum = false)
    {
        return "failed: Runtime Error: Invalid call to " + std::string(label) + ". Expecting " +
               (minimum ? "a minimum of " : "") + std::to_string(expected) + " arguments, " + std::to_string(provided) +
               " were provided, on line 1 of " + std::string(kScriptPath);
    }
    struct CountCase {
        std::string call;
        std::string_view label;
        int expected;
        int provided;
        bool minimum = false;
    };
    void expectCountErrors(std::initializer_list<CountCase> cases)
    {
        for (const CountCase& c : cases)
            EXPECT_EQ(run("echo(" + c.call + ");"), countError(c.label, c.expected, c.provided, c.minimum)) << c.call;
    }
};
