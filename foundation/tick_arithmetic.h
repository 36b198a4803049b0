#pragma once

#include <cstdint>

// Signed 64-bit tick arithmetic that wraps round as two's complement does
// instead of overflowing: a span far beyond any calendar moves a time off
// every date (to one that converts to the blank date), never into undefined
// behaviour.
inline std::int64_t tickSum(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

inline std::int64_t tickDifference(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

inline std::int64_t tickProduct(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
