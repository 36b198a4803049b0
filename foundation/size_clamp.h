#pragma once

#include <cstdint>
#include <limits>

// Where a 32-bit size remains, a larger one stops at the top instead of wrapping.
inline std::uint32_t clampToUnsigned32(std::uint64_t size)
{
    constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(size > top ? top : size);
}
