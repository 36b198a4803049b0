#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/script/script_run_fixture.h"

// A script and what its run writes (or its "error: " line), with the
// environment of the run.
struct ScriptCase {
    std::string script;
    std::string output;
    std::map<std::string, std::string> environment = {};
};

// The builtin families' tests: one unit run from its source, its page and its
// failure told in one text, so tables of cases read at a glance.
class BuiltinScriptTest : public ScriptRunTest {
protected:
    // The page; a failed run gives "error: " and its error text.
    std::string run(const std::string& source, const std::map<std::string, std::string>& environment = {})
    {
        const ScriptOutcome outcome = runUnits({source}, kScriptPath, environment);
        if (outcome.compiled != rvOK)
            return "compile error: " + outcome.compileError;
        if (outcome.result != rvOK)
            return "error: " + outcome.error;
        return outcome.page();
    }

    void expectRuns(const std::vector<ScriptCase>& cases)
    {
        for (const ScriptCase& c : cases)
            EXPECT_EQ(run(c.script, c.environment), c.output) << c.script;
    }

    // The value of one expression, stored in the script's first global.
    const sScriptValue& evaluate(const std::string& expression)
    {
        EXPECT_EQ(run("$r = 0; $r = " + expression + ";"), "") << expression;
        return engine->interpreter->globals.at(1);
    }

    // A value as its type number, a colon and its text form: "4:abc".
    static std::string shown(const sScriptValue& value)
    {
        return std::to_string(static_cast<int>(value.type())) + ":" + value.textForm();
    }

    // What run gives for a runtime error raised on line 1.
    static std::string runError(const std::string& message)
    {
        return "error: Runtime Error: " + message + ", on line 1 of " + kScriptPath;
    }
    static std::string countError(const std::string& label, int expected, int provided)
    {
        return runError("Invalid call to " + label + ". Expecting " + std::to_string(expected) + " arguments, " +
                        std::to_string(provided) + " were provided");
    }
};
