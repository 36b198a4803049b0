#pragma once

#include <memory>

#include "script/script_engine.h"

// The engine of every script the server runs: an empty environment table, the
// server interpreter, and the process-wide compiler with the table's name as
// the script's path.
class sScriptServerEngine : public sScriptEngine {
public:
    sScriptServerEngine();
    ~sScriptServerEngine() override = default;

    std::unique_ptr<sScriptEnvTable> createEnvTable() override;
    std::unique_ptr<sScriptInterpreter> createInterpreter() override;
    ereturnvalue compileProgram(sScriptProgram& target, const std::vector<std::int32_t>& lineOffsets,
                                const std::vector<std::int32_t>& ids, const std::vector<std::uint8_t>& runFlags,
                                const std::vector<sXPByteBuffer>& sources, std::vector<sXPByteBuffer>& errorTexts,
                                std::vector<std::int32_t>& errorLines,
                                std::vector<std::string>& errorPlaces) override;
};
