#include "script/core_builtins.h"

// Not written yet: each call is refused as an unknown builtin.
namespace scriptbuiltins {

ereturnvalue escapeStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue unescapeStr(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue escapeToHtml(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue htmlToEscape(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue textToHtml(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue htmlToText(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

ereturnvalue urlEnDecode(sScriptBuiltinCall& call)
{
    notBuilt(call);
}

}  // namespace scriptbuiltins
