/*
 * Date entry points that share one path: the call goes to notBuilt untouched, and no clock, time
 * zone or format is read or kept here.
 */
#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue dateBlank(sScriptBuiltinCall& call)
{
    // Control has to leave through notBuilt, since no ereturnvalue is given after it.
    notBuilt(call);
}

ereturnvalue dateNow(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateFromNum(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateFromStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateToStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateFromStdStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateToStdStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateSetFormat(sScriptBuiltinCall& call)
{
    // No format is stored, so a call here leaves nothing behind for dateFormat to pick up.
    notBuilt(call);
}

ereturnvalue dateFormat(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue setLocalTimeFormat(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue localTimeFormat(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue secsToDhms(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateSegment(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateAdd(sScriptBuiltinCall& call)
{
    // The argument count is not checked first, so a call with too few arguments takes the same
    // path as a complete one.
    notBuilt(call);
}

ereturnvalue dateDiff(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue gmtToLocal(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue localToGmt(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue dateIsBlank(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

}  // namespace scriptbuiltins
