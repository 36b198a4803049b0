#include "script/runtime_errors.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The system, file and network handlers (DNS, network texts, base64, system
// facts, files and directories, MIME types), chosen by id. Until they are
// written their ids are unknown to the script.
ereturnvalue callSystemBuiltin(sScriptServerInterpreter& interpreter, std::int32_t, sScriptArray&, std::int32_t,
                               sScriptValue&)
{
    interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
}
