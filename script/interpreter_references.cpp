#include "script/interpreter.h"
#include "script/runtime_errors.h"

namespace {

constexpr int kMaxReferenceSteps = 1000000;

// The local index that a negative slot names (-slot, computed without overflow).
std::uint32_t localIndex(std::int32_t slot)
{
    return 0u - static_cast<std::uint32_t>(slot);
}

}  // namespace

sScriptValue& sScriptInterpreter::variableCell(sScriptArray& variables, std::int32_t index)
{
    auto i = static_cast<std::uint32_t>(index);
    if (i >= static_cast<std::uint32_t>(variables.count()))
        ++growthEpoch;
    return variables.at(i);
}

// Follows a reference chain: slot 0 or more names a global, -k local k of the
// frame given (the current one, or the caller's when binding arguments).
sScriptValue* sScriptInterpreter::resolveIn(sScriptValue* value, sScriptCallFrame* frame)
{
    int steps = 0;
    while (value && value->type() == TYPE_REFERENCE) {
        std::int32_t slot = value->number();
        if (slot >= 0) {
            value = &variableCell(globals, slot);
        } else {
            if (!frame)
                raiseRuntimeError(scripterror::invalidLocalReference);
            value = &variableCell(frame->locals, static_cast<std::int32_t>(localIndex(slot)));
        }
        if (++steps > kMaxReferenceSteps)
            raiseRuntimeError(scripterror::referenceLoop);
    }
    return value;
}

sScriptValue* sScriptInterpreter::resolveReference(sScriptValue* value)
{
    return resolveIn(value, currentFrame);
}

sScriptArray* sScriptInterpreter::callerFrameLocals()
{
    return callDepth >= 2 ? &frames[static_cast<std::size_t>(callDepth) - 2]->locals : nullptr;
}

sScriptValue* sScriptInterpreter::resolveCallerReference(sScriptValue* value)
{
    sScriptCallFrame* caller = callDepth >= 2 ? frames[static_cast<std::size_t>(callDepth) - 2].get() : nullptr;
    return resolveIn(value, caller);
}

sScriptValue* sScriptInterpreter::callerVariableSlot(std::int32_t slot)
{
    if (slot > 0)
        return &variableCell(globals, slot);
    if (slot == 0)
        return nullptr;
    sScriptArray* locals = callerFrameLocals();
    return locals ? &variableCell(*locals, static_cast<std::int32_t>(localIndex(slot))) : nullptr;
}
