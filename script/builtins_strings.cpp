/*
 * String entry points with one shared behaviour: the call goes to notBuilt before any argument is
 * looked at, so an empty string and a long one take the same path.
 */
#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue strLen(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue stringCompare(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue strStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue strRStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue strCase(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue addQuotes(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue strTrim(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue trimQuotes(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue subStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue leftRight(sScriptBuiltinCall& call)
{
    // The body depends on notBuilt not returning, because it has no ereturnvalue to give.
    notBuilt(call);
}

}  // namespace scriptbuiltins
