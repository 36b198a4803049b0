#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "script/interpreter.h"

// The interpreter of every script the server runs, for a web request or as a
// background job: the core builtins, then the server builtins (server_builtins.h)
// and the configuration-editing builtins (config_builtins.h). A call tries the
// server handlers, then the configuration ones, and hands every other id to the
// core. Waits are answered by the job scheduler, and the wait objects a script
// made are given back when its interpreter goes, however the script ended.
class sScriptServerInterpreter : public sScriptInterpreter {
public:
    sScriptServerInterpreter() = default;
    ~sScriptServerInterpreter() override;

    // Core names, then the server names in table order, then the configuration
    // names; isfuncdef asks this, so it sees all three.
    ereturnvalue registerBuiltins(sScriptAssembler& assembler) override;
    void argumentPlan(std::int32_t builtinId, sScriptCallFrame& frame, std::int32_t& plannedCount) override;
    ereturnvalue callBuiltin(std::int32_t builtinId, sScriptArray& arguments, std::int32_t count,
                             sScriptValue& result) override;
    // sScriptScheduler::testWait.
    ereturnvalue testWait(std::int32_t waitId) override;

    // The lwconfig family (config_builtins.cpp). callConfigBuiltin answers 15
    // (Reject), touching nothing, for an id that is not one of its own.
    ereturnvalue registerConfigBuiltins(sScriptAssembler& assembler);
    ereturnvalue callConfigBuiltin(std::int32_t builtinId, sScriptArray& arguments, std::int32_t count,
                                   sScriptValue& result);

    // Gives up this script's hold on each wait object it made, in ascending id
    // order, and empties the set; the scheduler's answers are not looked at.
    void releaseCreatedWaits() noexcept;
    // Gives up this script's hold on one wait object and forgets it.
    void giveBackWait(std::int32_t waitId) noexcept;

    // The sleep or runandwait job this script waits on, held only until its
    // wait ends: testWait gives it back then (0: none).
    std::int32_t releaseOnResume = 0;

    // Ids of the semaphores and sleeps this script made, each once.
    std::set<std::int32_t> createdWaits;
    // The named server counters, empty until updateserverstats; case counts.
    std::map<std::string, std::int32_t> serverStats;
};
