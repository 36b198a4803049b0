/*
 * Each entry point here passes its call object straight to notBuilt and touches no argument,
 * result or shared state before that.
 */
#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue count(sScriptBuiltinCall& call)
{
    // The function has a return type but no return statement, so it relies on notBuilt not coming
    // back: running off the end would be undefined behaviour.
    notBuilt(call);
}

ereturnvalue push(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue pop(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue sort(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue reverse(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue split(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue join(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue min(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue max(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue shuffle(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue find(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue erase(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

// Inside this namespace an unqualified rand means this function, not the C library's.
ereturnvalue rand(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue srand(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

}  // namespace scriptbuiltins
