#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_engine.h"

// An engine with an empty environment table that compiles with the
// process-wide compiler and the table's name as the script's path; on the
// core interpreter, which registers every core builtin, unless an engine
// made on it brings another.
class sScriptCoreEngine : public sScriptEngine {
public:
    sScriptCoreEngine() : sScriptCoreEngine(std::make_unique<sScriptInterpreter>()) {}

    std::unique_ptr<sScriptEnvTable> createEnvTable() override { return std::make_unique<sScriptEnvTable>(); }
    std::unique_ptr<sScriptInterpreter> createInterpreter() override { return std::make_unique<sScriptInterpreter>(); }
    ereturnvalue compileProgram(sScriptProgram& target, const std::vector<std::int32_t>& lineOffsets,
                                const std::vector<std::int32_t>& ids, const std::vector<std::uint8_t>& runFlags,
                                const std::vector<sXPByteBuffer>& sources, std::vector<sXPByteBuffer>& errorTexts,
                                std::vector<std::int32_t>& errorLines, std::vector<std::string>& errorPlaces) override
    {
        return sScriptCompiler::instance().compile(interpreter.get(), &target, lineOffsets, ids, runFlags, sources,
                                                   errorTexts, errorLines, errorPlaces, envTable->name);
    }

protected:
    // The interpreter is handed in: a constructor's virtual call would not
    // reach a derived engine's createInterpreter.
    explicit sScriptCoreEngine(std::unique_ptr<sScriptInterpreter> chosen)
    {
        envTable = createEnvTable();
        units = std::make_unique<sScriptUnitList>();
        interpreter = std::move(chosen);
        interpreter->attachProgram(&program);
    }
};
