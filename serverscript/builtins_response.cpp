#include "script/runtime_errors.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The response and output handlers (header, surpressbody, redirect, clearheaders,
// erroroutput, setcookieheader, systemstatus), chosen by id. Until they are
// written their ids are unknown to the script.
ereturnvalue callResponseBuiltin(sScriptServerInterpreter& interpreter, std::int32_t, sScriptArray&, std::int32_t,
                                 sScriptValue&)
{
    interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
}
