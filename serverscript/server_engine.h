#pragma once

#include <memory>

#include "script/core_engine.h"

// The engine of every script the server runs: the core engine on the server
// interpreter.
class sScriptServerEngine : public sScriptCoreEngine {
public:
    sScriptServerEngine();
    ~sScriptServerEngine() override = default;

    std::unique_ptr<sScriptInterpreter> createInterpreter() override;
};
