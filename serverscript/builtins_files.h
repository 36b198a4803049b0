#pragma once

#include <cstdint>

#include "foundation/result_codes.h"

class sScriptArray;
class sScriptServerInterpreter;
class sScriptValue;

// The file and MIME handlers of the system family (filepathisrelative to
// mimetype), chosen by id; builtins_files.cpp.
ereturnvalue callFileBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                             std::int32_t count, sScriptValue& result);
