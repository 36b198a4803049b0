#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue envVar(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue numEnvVar(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue envVarIndex(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue setEnvVar(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue globalEnvVar(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue setGlobalEnvVar(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

}  // namespace scriptbuiltins
