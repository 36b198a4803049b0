/*
 * Extends the core interpreter with the server and configuration builtins and ties its waits to
 * the scheduler. Registration runs from the core outwards, while a call is tried in the opposite
 * direction until a handler claims the id. createdWaits records the holds this script must return,
 * and both release methods remove ids from it so that no hold is returned twice.
 */
#include "serverscript/server_interpreter.h"

#include <string_view>

#include "script/assembler.h"
#include "script/call_frame.h"
#include "serverscript/scheduler.h"
#include "serverscript/server_builtins.h"

namespace {

// The builtins whose argument count and passing modes the interpreter checks
// before their handler runs: 'v' by value, 'r' by reference, first argument first.
struct sScriptArgumentPlan {
    std::int32_t id;
    std::string_view modes;
};

// Ids without a row here get their plan from the core.
constexpr sScriptArgumentPlan argumentPlans[] = {
    {-0x3151, "vr"},        // dnslookup: host, address variable
    {-0x3152, "vr"},        // revdnslookup: address, name variable
    {-0x4305, "vvrrrrvv"},  // directorylist: the four lists by reference
    {-0x4214, "vvvrr"},     // lwconfigGetTypeSettingSplitList: first words, rests
};

constexpr bool plansNameServerBuiltins()
{
    for (const sScriptArgumentPlan& plan : argumentPlans) {
        // -0x4214 is let through by name because it is not in the server table that rowOf
        // searches.
        if (sScriptServerBuiltinIndex::rowOf(plan.id) < 0 && plan.id != -0x4214)
            return false;
    }
    return true;
}
static_assert(plansNameServerBuiltins(), "an argument plan for an id no table holds");

}  // namespace

// The set is still alive in the destructor's body, so the remaining holds can be returned here.
sScriptServerInterpreter::~sScriptServerInterpreter()
{
    releaseCreatedWaits();
}

ereturnvalue sScriptServerInterpreter::registerBuiltins(sScriptAssembler& assembler)
{
    // A core failure stops registration before any server name is added.
    ereturnvalue result = sScriptInterpreter::registerBuiltins(assembler);
    if (result != rvOK)
        return result;
    for (const sScriptServerBuiltin& builtin : serverBuiltins)
        assembler.registerBuiltin(builtin.id, std::string(builtin.name));
    return registerConfigBuiltins(assembler);
}

void sScriptServerInterpreter::argumentPlan(std::int32_t builtinId, sScriptCallFrame& frame,
                                            std::int32_t& plannedCount)
{
    for (const sScriptArgumentPlan& plan : argumentPlans) {
        if (plan.id != builtinId)
            continue;
        // One mode is added per letter, so directorylist gives 0, 0, 1, 1, 1, 1, 0, 0 and a
        // planned count of 8.
        for (char mode : plan.modes)
            addArgumentMode(frame, mode == 'r' ? 1 : 0);
        plannedCount = static_cast<std::int32_t>(plan.modes.size());
        return;
    }
    sScriptInterpreter::argumentPlan(builtinId, frame, plannedCount);
}

ereturnvalue sScriptServerInterpreter::callBuiltin(std::int32_t builtinId, sScriptArray& arguments,
                                                   std::int32_t count, sScriptValue& result)
{
    // The family's value is the index into the dispatcher table, so the order of the two must
    // agree.
    if (const sScriptServerBuiltin* builtin = sScriptServerBuiltinIndex::find(builtinId))
        return serverFamilyDispatchers[builtin->family](*this, builtinId, arguments, count, result);
    ereturnvalue answer = callConfigBuiltin(builtinId, arguments, count, result);
    // rvReject means the id is not a configuration builtin; other answers, errors included, are
    // final.
    if (answer != rvReject)
        return answer;
    return sScriptInterpreter::callBuiltin(builtinId, arguments, count, result);
}

// On rvEmpty the hold is kept so that the wait can be tested again. Another answer returns it if
// this is the wait named in releaseOnResume; semaphores and other waits stay held.
ereturnvalue sScriptServerInterpreter::testWait(std::int32_t waitId)
{
    const ereturnvalue answer = sScriptScheduler::instance()->testWait(waitId);
    if (answer != rvEmpty && waitId == releaseOnResume)
        giveBackWait(waitId);
    return answer;
}

void sScriptServerInterpreter::giveBackWait(std::int32_t waitId) noexcept
{
    if (waitId == releaseOnResume)
        releaseOnResume = 0;
    // An id this script did not make, or has already given back, is not released. Erasing comes
    // before the release, so a throwing scheduler cannot lead to a second attempt.
    if (createdWaits.erase(waitId) == 0)
        return;
    try {
        // The method is noexcept, so an exception leaving it would end the process.
        sScriptScheduler::instance()->releaseWait(waitId);
    } catch (...) {
    }
}

void sScriptServerInterpreter::releaseCreatedWaits() noexcept
{
    // The scheduler's failures are nobody's business here: the script is over.
    try {
        sScriptScheduler* scheduler = sScriptScheduler::instance();
        for (std::int32_t waitId : createdWaits)
            scheduler->releaseWait(waitId);
    } catch (...) {
    }
    // With the set empty, the destructor's call after an earlier explicit one releases nothing.
    createdWaits.clear();
}
