#include "script/runtime_errors.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The server control and statistics handlers (restart and stop, start time and
// running time, site status, the server counters), chosen by id. Until they are
// written their ids are unknown to the script.
ereturnvalue callControlBuiltin(sScriptServerInterpreter& interpreter, std::int32_t, sScriptArray&, std::int32_t,
                                sScriptValue&)
{
    interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
}
