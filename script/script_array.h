#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/result_codes.h"
#include "script/script_value.h"

// The array of the script language and the interpreter's operand stack: a
// zero-based, growable vector of values that it owns alone.
//
// capacity() follows the system's rule (count + 100 whenever the count passes
// it, at most 0x70000000 cells) and bounds the cells underneath, which grow
// geometrically from a few: n appends cost O(n) in all, and a small array holds
// a small block. Cells are contiguous, new cells are null, popping never frees
// storage. The byte block of the base class is not used.
//
// Arrays nest at most kMaxNesting levels; destroying and copying walk nested
// arrays with explicit work lists, never by recursion. Storage is charged to
// the run's memory budget; a growth that cannot be had throws rvMemAlloc and
// leaves the array as it was.
class sScriptArray : public sXPByteBuffer {
public:
    static constexpr int kGrowthStep = 100;
    static constexpr std::int64_t kMaxCells = 0x70000000;
    static constexpr int kMaxNesting = 10000;

    sScriptArray() noexcept = default;
    sScriptArray(const sScriptArray& other);
    sScriptArray& operator=(const sScriptArray& other)
    {
        assign(other);
        return *this;
    }
    sScriptArray(sScriptArray&& other) noexcept;
    sScriptArray& operator=(sScriptArray&& other) noexcept;
    ~sScriptArray() override;

    // Destroys every element and frees the cells; count and capacity 0.
    void clear() override;
    // Becomes a deep copy of other (an array assigned to itself stays as it is).
    void assign(const sScriptArray& other);

    int count() const noexcept { return static_cast<int>(cells_.size()); }
    int capacity() const noexcept { return capacity_; }
    int growthStep() const noexcept { return kGrowthStep; }
    bool empty() const noexcept { return cells_.empty(); }

    // A new null element at the end.
    sScriptValue& push()
    {
        if (cells_.size() >= room_) makeRoom(static_cast<std::int64_t>(cells_.size()) + 1);
        return cells_.emplace_back();
    }
    // Moves a value in as the new last element.
    void pushValue(sScriptValue&& value)
    {
        if (cells_.size() >= room_) makeRoom(static_cast<std::int64_t>(cells_.size()) + 1);
        cells_.emplace_back(std::move(value));
    }
    // False when empty; else the last element is freed and the count drops.
    bool pop() noexcept
    {
        if (cells_.empty()) return false;
        cells_.pop_back();
        return true;
    }
    // Moves the last element out into target; false (target untouched) when empty.
    bool popInto(sScriptValue& target) noexcept
    {
        if (cells_.empty()) return false;
        target = std::move(cells_.back());
        cells_.pop_back();
        return true;
    }
    // Drops elements from the end down to n (n at or above the count: nothing).
    void dropTo(int n) noexcept
    {
        while (static_cast<int>(cells_.size()) > n && !cells_.empty()) cells_.pop_back();
    }
    sScriptValue* last() noexcept { return cells_.empty() ? nullptr : &cells_.back(); }
    sScriptValue* beforeLast() noexcept { return cells_.size() < 2 ? nullptr : &cells_[cells_.size() - 2]; }

    // The element at index; an index at or past the count first raises the
    // count to index + 1 (null elements), so reading past the end appends.
    sScriptValue& at(std::uint32_t index)
    {
        // The common growth, one cell at the end within the room, stays inline.
        if (index == cells_.size() && index < room_) return cells_.emplace_back();
        if (index >= cells_.size()) extendTo(static_cast<std::int64_t>(index) + 1);
        return cells_[index];
    }
    // Unchecked access to an existing element, and the cells themselves.
    sScriptValue& operator[](int i) noexcept { return cells_[static_cast<std::size_t>(i)]; }
    const sScriptValue& operator[](int i) const noexcept { return cells_[static_cast<std::size_t>(i)]; }
    sScriptValue* cells() noexcept { return cells_.data(); }
    const sScriptValue* cells() const noexcept { return cells_.data(); }

    // Makes room for n elements by the growth rule without changing the count.
    void reserveCount(std::int64_t n)
    {
        if (n > static_cast<std::int64_t>(room_)) makeRoom(n);
    }

    // A heap array for a value, charged to the budget; throws rvMemAlloc.
    static sScriptArray* create();
    // Frees a heap array and everything nested in it without recursion.
    static void destroyTree(sScriptArray* root) noexcept;
    // A heap deep copy of source; height receives its nesting depth (1 for an
    // array that holds no array). Throws rvMemAlloc, leaving nothing behind.
    static sScriptArray* copyTree(const sScriptArray& source, int& height);

private:
    // Room for count elements: the rule's capacity, then cells if short.
    void makeRoom(std::int64_t count);
    void extendTo(std::int64_t count);
    void swapStorage(sScriptArray& other) noexcept;
    void destroyElements() noexcept;
    void releaseStorage() noexcept;

    std::vector<sScriptValue> cells_;
    int capacity_ = 0;           // by the growth rule
    std::size_t room_ = 0;       // cells usable without growing: min(cells, capacity_)
    std::int64_t storageCharged_ = 0;  // bytes of cells charged to the budget
    bool objectCharged_ = false;       // made by create() under a budget
};
