/*
 * Type and validity entry points that all end in notBuilt, with no type test or conversion made
 * here.
 */
#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue type(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue toNull(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue toType(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue isBlank(sScriptBuiltinCall& call)
{
    // No call.result is set in this body, so the refusal is not to be read as an answer of false.
    notBuilt(call);
}

ereturnvalue isFuncDef(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue isValidInt(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue isValidIdentifier(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue validateIpAddress(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

}  // namespace scriptbuiltins
