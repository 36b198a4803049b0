#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A lookup from a builtin id to its row of a constexpr table, made while
// compiling: one slot per id between the table's lowest and highest id, so a
// call finds its row with one subtraction. An id given twice in a table stops
// the build.
template <auto& rows>
class sScriptBuiltinIndex {
public:
    using Row = std::remove_cvref_t<decltype(rows[0])>;

    // The row of the id, or none for an id the table does not hold.
    static constexpr const Row* find(std::int32_t id)
    {
        int row = rowOf(id);
        return row < 0 ? nullptr : &rows[row];
    }
    // The row's position in the table, or -1; for checks made while compiling,
    // where pointers into the table do not compare under every build.
    static constexpr int rowOf(std::int32_t id)
    {
        if (id < lowest || id > highest)
            return -1;
        return slots[static_cast<std::size_t>(id - lowest)] - 1;
    }

private:
    static constexpr std::size_t rowCount = std::size(rows);
    static_assert(rowCount > 0 && rowCount < 255, "a table of 1 to 254 rows");

    static constexpr std::int32_t lowest = [] {
        std::int32_t id = rows[0].id;
        for (const Row& row : rows)
            id = row.id < id ? row.id : id;
        return id;
    }();
    static constexpr std::int32_t highest = [] {
        std::int32_t id = rows[0].id;
        for (const Row& row : rows)
            id = row.id > id ? row.id : id;
        return id;
    }();
    static constexpr std::array<std::uint8_t, static_cast<std::size_t>(highest - lowest) + 1> slots = [] {
        std::array<std::uint8_t, static_cast<std::size_t>(highest - lowest) + 1> made{};
        for (std::size_t i = 0; i < rowCount; ++i) {
            std::uint8_t& slot = made[static_cast<std::size_t>(rows[i].id - lowest)];
            if (slot != 0)
                throw "a builtin id is given twice";
            slot = static_cast<std::uint8_t>(i + 1);
        }
        return made;
    }();
};
