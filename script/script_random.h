#pragma once

#include <cstdint>

// The random generator of the script language: one 32-bit state per thread,
// starting at 1 in every new thread. A draw steps the state by
// state * 214013 + 2531011 (mod 2^32) and yields bits 16 to 30 (0 to 32767).
int scriptRandomDraw() noexcept;
// Seeds the calling thread's generator; 0 seeds it from the tick count.
void seedRandom(std::int32_t seed) noexcept;
