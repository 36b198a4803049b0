#pragma once

#include <cstdint>
#include <limits>

// Counters are kept in 64 bits; where they leave as 32-bit numbers they stop
// at the top instead of wrapping into negative values.
inline int clampCounter(std::int64_t value)
{
    constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(value < 0 ? 0 : (value > top ? top : value));
}

inline int clampCounter(std::uint64_t value)
{
    constexpr std::uint64_t top = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(value > top ? top : value);
}
