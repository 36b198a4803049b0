#pragma once

#include <cstdint>

#include "foundation/result_codes.h"

// The script constants that builtin results use.
enum escriptconstant : std::int32_t {
    CONST_TRUE = 1,
    CONST_FALSE = 0,
    CONST_TIMEOUT = -1,
    CONST_NOTFOUND = -2,
    CONST_INVALIDINPUT = -3,
    CONST_EVENT = -4,
    CONST_EVENTFAILED = -5,
};

// The script constant for a result code: every code without one of its own is FALSE.
constexpr std::int32_t resultToScriptInt(ereturnvalue code)
{
    switch (code) {
    case rvOK: return CONST_TRUE;
    case rvNotFound: return CONST_NOTFOUND;
    case rvTimedOut: return CONST_TIMEOUT;
    case rvInvalidInput: return CONST_INVALIDINPUT;
    default: return CONST_FALSE;
    }
}
