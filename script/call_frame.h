#pragma once

#include <cstdint>
#include <vector>

#include "script/script_array.h"

// One running call of a script function or of a builtin. The interpreter keeps
// a frame after its call has returned and gives it to the next call at the same
// depth, so once a depth has been reached a call allocates nothing.
class sScriptCallFrame {
public:
    sScriptCallFrame() = default;
    sScriptCallFrame(const sScriptCallFrame&) = delete;
    sScriptCallFrame& operator=(const sScriptCallFrame&) = delete;

    // Slot 0 unused; 1..n the arguments; then the function's other variables.
    sScriptArray locals;
    // The frame at the depth below, which is running while this one waits to
    // be used (none at the first depth); frames never move.
    sScriptCallFrame* caller = nullptr;
    // Where the caller goes on: an index into the interpreter's decoded code.
    std::int32_t returnIndex = 0;
    // The number of arguments (or of modes planned before they are bound).
    std::int32_t argumentCount = 0;
    // How many arguments pass by reference: most calls have none to copy back.
    std::int32_t referenceCount = 0;
    // Per argument: 1 by reference, 0 by value; and the caller's slot of a
    // by-reference argument (0 otherwise). Both stay empty while every argument
    // passes by value, so such a call writes nothing here.
    std::vector<std::int32_t> argumentModes;
    std::vector<std::int32_t> referenceSlots;

    bool byReference(std::int32_t argument) const noexcept
    {
        return referenceCount != 0 && argumentModes[static_cast<std::size_t>(argument) - 1] == 1;
    }

    // Back to the state of a new frame, keeping the storage for the next call.
    // The cells stay, null, so the next call at this depth binds its arguments
    // without growing the array; a slot past them is created null as before.
    void reset() noexcept { reset(locals.cells(), locals.count()); }
    // The same for a caller that holds the cells and their count already.
    void reset(sScriptValue* cells, int count) noexcept
    {
        // Most cells are null or an int by now.
        for (sScriptValue* cell = cells; cell != cells + count; ++cell)
            if (!cell->isNull())
                cell->setNull();
        argumentCount = 0;
        if (referenceCount != 0) {
            argumentModes.clear();
            referenceSlots.clear();
            referenceCount = 0;
        }
    }
};
