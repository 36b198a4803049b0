#include <iterator>
#include <string>

#include "script/core_builtins.h"
#include "script/interpreter.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_value.h"

namespace scriptbuiltins {

ereturnvalue envVar(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    std::string value;
    if (call.interpreter.getEnvVar(call.text(1), value) == rvOK)
        call.result.setText(value);
    return rvOK;
}

ereturnvalue numEnvVar(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setInt(static_cast<std::int32_t>(call.interpreter.environment.size()));
    return rvOK;
}

ereturnvalue envVarIndex(sScriptBuiltinCall& call)
{
    // The call's argument plan fixes three arguments, the last two by reference.
    call.expectCount(3);
    const auto& environment = call.interpreter.environment;
    std::int32_t index = call.argument(1).asInt();
    if (index < 0 || static_cast<std::size_t>(index) >= environment.size()) {
        call.result.setInt(CONST_FALSE);
        return rvOK;
    }
    auto entry = std::next(environment.begin(), index);
    call.argument(2).setText(entry->first);
    call.argument(3).setText(entry->second);
    call.result.setInt(CONST_TRUE);
    return rvOK;
}

ereturnvalue setEnvVar(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    std::string name = call.text(1);
    if (name.empty()) {
        call.result.setInt(CONST_INVALIDINPUT);
        return rvOK;
    }
    // Set by the script, so the name stays as given: only names handed in
    // with the run are made identifiers.
    call.interpreter.environment[name] = call.text(2);
    call.result.setInt(CONST_TRUE);
    return rvOK;
}

ereturnvalue globalEnvVar(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    std::string value;
    if (::getGlobalEnvVar(call.text(1), value) == rvOK)
        call.result.setText(value);
    return rvOK;
}

ereturnvalue setGlobalEnvVar(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    std::string name = call.text(1);
    bool stored = !name.empty() && ::setGlobalEnvVar(name, call.text(2)) == rvOK;
    call.result.setInt(stored ? CONST_TRUE : CONST_INVALIDINPUT);
    return rvOK;
}

}  // namespace scriptbuiltins
