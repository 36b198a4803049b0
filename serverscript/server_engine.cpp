/*
 * Supplies the server interpreter both for the engine's own construction and for interpreters
 * requested later.
 */
#include "serverscript/server_engine.h"

#include "serverscript/server_interpreter.h"

sScriptServerEngine::sScriptServerEngine() : sScriptCoreEngine(std::make_unique<sScriptServerInterpreter>()) {}

std::unique_ptr<sScriptInterpreter> sScriptServerEngine::createInterpreter()
{
    return std::make_unique<sScriptServerInterpreter>();
}
