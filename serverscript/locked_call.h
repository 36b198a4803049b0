#pragma once

#include <mutex>

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"

// Runs one operation of a shared object under its lock and turns an exception
// into the operation's result: a thrown code itself when keepThrownCodes, any
// other exception (or every one, without keepThrownCodes) into onException.
// The lock is released either way.
template <class Operation>
ereturnvalue lockedCall(sXPCriticalSection& lock, bool keepThrownCodes, ereturnvalue onException,
                        Operation&& operation)
{
    try {
        std::lock_guard guard(lock);
        return operation();
    } catch (ereturnvalue code) {
        return keepThrownCodes ? code : onException;
    } catch (...) {
        return onException;
    }
}
