#include "serverscript/server_engine.h"

#include "script/compiler.h"
#include "serverscript/server_interpreter.h"

sScriptServerEngine::sScriptServerEngine()
{
    envTable = createEnvTable();
    interpreter = createInterpreter();
    interpreter->attachProgram(&program);
    units = std::make_unique<sScriptUnitList>();
}

std::unique_ptr<sScriptEnvTable> sScriptServerEngine::createEnvTable()
{
    return std::make_unique<sScriptEnvTable>();
}

std::unique_ptr<sScriptInterpreter> sScriptServerEngine::createInterpreter()
{
    return std::make_unique<sScriptServerInterpreter>();
}

ereturnvalue sScriptServerEngine::compileProgram(sScriptProgram& target, const std::vector<std::int32_t>& lineOffsets,
                                                 const std::vector<std::int32_t>& ids,
                                                 const std::vector<std::uint8_t>& runFlags,
                                                 const std::vector<sXPByteBuffer>& sources,
                                                 std::vector<sXPByteBuffer>& errorTexts,
                                                 std::vector<std::int32_t>& errorLines,
                                                 std::vector<std::string>& errorPlaces)
{
    return sScriptCompiler::instance().compile(interpreter.get(), &target, lineOffsets, ids, runFlags,
                                               sources, errorTexts, errorLines, errorPlaces,
                                               envTable->name);
}
