#pragma once

#include <cstddef>

// The heap memory of small text blocks. A script makes and drops short texts
// all the time (an element overwritten, a concatenation used once), so the
// memory of a freed one is kept on a list of the freeing thread for the next
// block of its size there: a few loads instead of the allocator's slow paths.
// Each thread keeps at most a few dozen blocks of each small size; larger
// blocks, and every block under AddressSanitizer (which must see each free),
// go straight to the heap. A block may be freed on any thread: it joins that
// thread's list, and a thread's lists are freed when it ends.
//
// Only the heap is recycled: the budget charges and credits every block as
// before, so nothing kept here counts against any run.

// Memory of at least bytes, or nullptr when the heap has none.
void* takeTextMemory(std::size_t bytes) noexcept;
// Gives back memory that takeTextMemory(bytes) gave, with the same bytes.
void giveTextMemory(void* memory, std::size_t bytes) noexcept;
// Whether freed memory is kept for reuse in this build (not under AddressSanitizer).
bool textMemoryIsRecycled() noexcept;
