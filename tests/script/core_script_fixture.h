#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "tests/script/script_run_fixture.h"

// A script and what its run writes (or its "error: " line), with the
// environment of the run.
struct ScriptCase {
    std::string script;
    std::string output;
    std::map<std::string, std::string> environment = {};
};

// Scripts run from their source: the process-wide compiler compiles one unit
// against the builtins of the engine's core interpreter, and the engine runs
// it with the environment given.
class CoreScriptRunner {
public:
    static constexpr const char* kScriptPath = "main.wlw";

    // What the run wrote; a failed compile or run gives "error: " and its text.
    std::string run(const std::string& source, const std::map<std::string, std::string>& environment = {})
    {
        engine = std::make_unique<TestScriptEngine>(
            [this](sScriptProgram& program, const TestCompileInput& input, TestCompileErrors& errors) {
                std::vector<const sXPByteBuffer*> sources;
                for (const sXPByteBuffer& text : input.sources)
                    sources.push_back(&text);
                std::vector<sXPByteBuffer*> outputs;
                for (sXPByteBuffer& text : errors.texts)
                    outputs.push_back(&text);
                return sScriptCompiler::instance().compile(engine->interpreter.get(), &program, input.lineOffsets,
                                                           input.ids, input.runFlags, sources, outputs, errors.lines,
                                                           errors.places, kScriptPath);
            });
        engine->setScriptPath(kScriptPath);
        for (const auto& [name, value] : environment)
            engine->envTable->set(name, value);
        engine->addSource(source, 1);
        if (engine->compile() != rvOK) {
            std::string text;
            engine->formatCompileError(1, text);
            return "error: " + text;
        }
        if (engine->run() != rvOK)
            return "error: " + engine->lastErrorText;
        return engine->output(1);
    }

    void expectRuns(const std::vector<ScriptCase>& cases)
    {
        for (const ScriptCase& c : cases)
            EXPECT_EQ(run(c.script, c.environment), c.output) << c.script;
    }

    // The value of one expression, stored in the script's first global.
    const sScriptValue& evaluate(const std::string& expression)
    {
        const std::string out = run("$r = 0; $r = " + expression + ";");
        EXPECT_EQ(out, "") << expression;
        return engine->interpreter->globals.at(1);
    }

    // A value as its type number, a colon and its text form: "4:abc".
    static std::string shown(const sScriptValue& value)
    {
        return std::to_string(static_cast<int>(value.type())) + ":" + value.textForm();
    }

    // The count error of a builtin call on line 1.
    static std::string countError(const std::string& label, int expected, int provided)
    {
        return "error: Runtime Error: Invalid call to " + label + ". Expecting " + std::to_string(expected) +
               " arguments, " + std::to_string(provided) + " were provided, on line 1 of " + kScriptPath;
    }

    std::unique_ptr<TestScriptEngine> engine;
};

class CoreScriptTest : public ::testing::Test, public CoreScriptRunner {};
