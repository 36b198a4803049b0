#include "script/runtime_errors.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The background job, wait and semaphore handlers, and the log builtins that do
// nothing, chosen by id. Until they are written their ids are unknown to the
// script.
ereturnvalue callBackgroundBuiltin(sScriptServerInterpreter& interpreter, std::int32_t, sScriptArray&,
                                   std::int32_t, sScriptValue&)
{
    interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
}
