/*
 * Obtains and frees the stack's storage and keeps the budget charge in step with it. Both methods
 * replace the cell pointers, so a base, top or limit fetched earlier must be fetched again
 * afterwards.
 */
#include "script/value_stack.h"

#include <algorithm>
#include <new>
#include <utility>

#include "script/memory_budget.h"

void sScriptValueStack::clear() noexcept
{
    cells_.reset();
    top_ = limit_ = nullptr;
    if (charged_ > 0)
        scriptRelease(charged_);
    charged_ = 0;
}

void sScriptValueStack::grow()
{
    std::int64_t size = limit_ - cells_.get();
    if (size >= kMaxCells)
        throw rvMemAlloc;
    // The first growth gives 128 cells, later ones double: 128, 256, 512, up to kMaxCells.
    std::int64_t cells = std::min(std::max<std::int64_t>(size * 2, 128), kMaxCells);
    std::int64_t bytes = cells * static_cast<std::int64_t>(sizeof(sScriptValue));
    bool charged = scriptCharge(bytes);
    std::unique_ptr<sScriptValue[]> grown(new (std::nothrow) sScriptValue[static_cast<std::size_t>(cells)]);
    if (!grown) {
        if (charged)
            scriptRelease(bytes);
        // No member has changed yet, so the old cells and their charge remain in force.
        throw rvMemAlloc;
    }
    // Moving a value only hands over its tag and word.
    std::int64_t used = top_ - cells_.get();
    for (std::int64_t i = 0; i < used; ++i)
        grown[static_cast<std::size_t>(i)] = std::move(cells_[static_cast<std::size_t>(i)]);
    cells_ = std::move(grown);
    top_ = cells_.get() + used;
    limit_ = cells_.get() + cells;
    // The old charge is released only after the move, because both arrays exist until then.
    if (charged_ > 0)
        scriptRelease(charged_);
    charged_ = charged ? bytes : 0;
}
