#pragma once

#include <string>

#include "script/script_value.h"
#include "serverscript/server_interpreter.h"

// The interpreter's string form of an argument, as the server builtins read it.
inline std::string scriptTextArgument(sScriptServerInterpreter& interpreter, const sScriptValue& value)
{
    sScriptValue text;
    interpreter.valueToString(text, value);
    return std::string(text.text());
}

// The exact-form count check of the builtins with a fixed count.
inline void checkScriptArgCount(sScriptServerInterpreter& interpreter, std::string_view label,
                                std::int32_t expected, std::int32_t count)
{
    if (count != expected)
        interpreter.raiseArgCountError(label, expected, count, false);
}
