#pragma once

#include <gtest/gtest.h>

#include <string>
#include <deque>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_program.h"

// Runs script source on the core interpreter with every core builtin: one
// unit, compiled by the process-wide compiler and run to its end. The same
// interpreter runs every script of a test, so its date settings carry over.
class BuiltinScriptTest : public ::testing::Test {
protected:
    // The unit's output, or "failed: " and the message of the compile or run.
    std::string run(const std::string& source)
    {
        sScriptProgram& program = programs.emplace_back();
        sXPByteBuffer text;
        text.assignString(source);
        sXPByteBuffer error;
        std::vector<std::int32_t> errorLines;
        std::vector<std::string> errorFiles;
        if (sScriptCompiler::instance().compile(&interpreter, &program, {1}, {1}, {1}, {&text}, {&error},
                                                errorLines, errorFiles, "main.wlw") != rvOK)
            return "failed: " + std::string(error.view());
        interpreter.attachProgram(&program);
        std::string message;
        if (interpreter.runToEnd(message) != rvOK)
            return "failed: " + message;
        return std::string(program.outputAt(0)->view());
    }

    // The output of echo(expression).
    std::string echo(const std::string& expression) { return run("echo(" + expression + ");"); }

    sScriptInterpreter interpreter;
    std::deque<sScriptProgram> programs;  // kept whole: the interpreter holds the last
};
