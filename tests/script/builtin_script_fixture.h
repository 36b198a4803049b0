#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <deque>
#include <initializer_list>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_program.h"

// Runs script source on the core interpreter with every core builtin: one
// unit, compiled by the process-wide compiler and run to its end. The same
// interpreter runs every script of a test, so its date settings carry over.
// Compiles source as one unit into a new program of programs and runs it to
// its end on the interpreter: the unit's output, or "failed: " and the
// message of the compile or the run.
inline std::string runScript(sScriptInterpreter& interpreter, std::deque<sScriptProgram>& programs,
                             const std::string& source)
{
    sScriptProgram& program = programs.emplace_back();
    sXPByteBuffer text;
    text.assignString(source);
    sXPByteBuffer error;
    std::vector<std::int32_t> errorLines;
    std::vector<std::string> errorFiles;
    if (sScriptCompiler::instance().compile(&interpreter, &program, {1}, {1}, {1}, {&text}, {&error}, errorLines,
                                            errorFiles, "main.wlw") != rvOK)
        return "failed: " + std::string(error.view());
    interpreter.attachProgram(&program);
    std::string message;
    if (interpreter.runToEnd(message) != rvOK)
        return "failed: " + message;
    return std::string(program.outputAt(0)->view());
}

// Script functions for the tests' expressions, all on line 1.
inline constexpr std::string_view kHelpers =
    "function show($a) { $s = \"\"; for ($i = 0 to count($a) - 1) $s = $s . \"[\" . $a[$i] . \"]\"; return $s; } "
    "function ints($t) { $p = split(\",\", $t); $r = split(\"\"); for ($i = 0 to count($p) - 1) $r[$i] = $p[$i] + 0;"
    " return $r; } ";

class BuiltinScriptTest : public ::testing::Test {
protected:
    // The unit's output, or "failed: " and the message of the compile or run.
    std::string run(const std::string& source) { return runScript(interpreter, programs, source); }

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
               " were provided, on line 1 of main.wlw";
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

    sScriptInterpreter interpreter;
    std::deque<sScriptProgram> programs;  // kept whole: the interpreter holds the last
};
