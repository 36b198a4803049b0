#pragma once

#include <cstdint>
#include <memory>

#include "script/script_value.h"

// The interpreter's operand stack: contiguous cells, the last one the top.
// It offers the operations of sScriptArray that the interpreter uses, all
// inline, because every instruction pushes or pops: pushing an int or a
// reference writes a cell and moves a pointer, nothing more.
//
// Cells above the top are always null, so a push only hands one out. Storage
// grows geometrically and never shrinks until clear; it is charged to the run's
// memory budget first, at most 0x70000000 cells, and a growth that cannot be
// had throws rvMemAlloc and leaves the stack as it was.
class sScriptValueStack {
public:
    static constexpr std::int64_t kMaxCells = 0x70000000;

    sScriptValueStack() = default;
    sScriptValueStack(const sScriptValueStack&) = delete;
    sScriptValueStack& operator=(const sScriptValueStack&) = delete;
    ~sScriptValueStack() { clear(); }

    int count() const noexcept { return static_cast<int>(top_ - cells_.get()); }
    bool empty() const noexcept { return top_ == cells_.get(); }

    // A new null cell on top.
    sScriptValue& push()
    {
        if (top_ == limit_)
            grow();
        return *top_++;
    }
    // False when empty; else the top is freed and removed.
    bool pop() noexcept
    {
        if (top_ == cells_.get())
            return false;
        (--top_)->setNull();
        return true;
    }
    sScriptValue* last() noexcept { return top_ != cells_.get() ? top_ - 1 : nullptr; }
    sScriptValue* beforeLast() noexcept { return top_ - cells_.get() > 1 ? top_ - 2 : nullptr; }
    sScriptValue& operator[](int i) noexcept { return cells_[static_cast<std::size_t>(i)]; }

    // Frees every cell and the storage.
    void clear() noexcept;

    // The raw cells, for the execute loop, which keeps the top in a register
    // while it runs and hands it back (setTop) before anything else looks.
    sScriptValue* base() noexcept { return cells_.get(); }
    sScriptValue* top() noexcept { return top_; }
    sScriptValue* limit() noexcept { return limit_; }
    void setTop(sScriptValue* top) noexcept { top_ = top; }
    // Room for at least one more cell; throws rvMemAlloc as push does.
    void grow();

private:

    std::unique_ptr<sScriptValue[]> cells_;
    sScriptValue* top_ = nullptr;
    sScriptValue* limit_ = nullptr;
    std::int64_t charged_ = 0;
};
