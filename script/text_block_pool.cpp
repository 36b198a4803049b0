#include "script/text_block_pool.h"

#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

// Sizes are rounded up to a multiple of the grain, so a kept block serves
// every request of its class.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxRecycledBytes = 128;
constexpr std::size_t kClasses = kMaxRecycledBytes / kGrain;
constexpr int kMaxKept = 64;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so it stays usable while the thread's other
// thread-local objects (and, on the main thread, static ones) are destroyed.
struct ThreadLists {
    FreeBlock* heads[kClasses];
    int kept[kClasses];
    bool drainRegistered;
    bool closed;  // the thread is ending: nothing is kept any more
};

constinit thread_local ThreadLists lists{};

struct ListDrain {
    ~ListDrain()
    {
        lists.closed = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            while (FreeBlock* block = lists.heads[c]) {
                lists.heads[c] = block->next;
                std::free(block);
            }
            lists.kept[c] = 0;
        }
    }
};

thread_local ListDrain drain;

// Out of line, so the common path saves no registers.
__attribute__((noinline, cold)) void registerDrain() noexcept
{
    // The first use of the drain makes it, so it runs when the thread ends.
    lists.drainRegistered = true;
    static_cast<void>(&drain);
}

constexpr std::size_t classOf(std::size_t bytes)
{
    return (bytes - 1) / kGrain;
}

}  // namespace

void* takeTextMemory(std::size_t bytes) noexcept
{
    if (!kRecycle || bytes == 0 || bytes > kMaxRecycledBytes)
        return std::malloc(bytes);
    const std::size_t c = classOf(bytes);
    if (FreeBlock* block = lists.heads[c]) {
        lists.heads[c] = block->next;
        --lists.kept[c];
        return block;
    }
    return std::malloc((c + 1) * kGrain);
}

void giveTextMemory(void* memory, std::size_t bytes) noexcept
{
    if (!kRecycle || !memory || bytes == 0 || bytes > kMaxRecycledBytes || lists.closed) {
        std::free(memory);
        return;
    }
    const std::size_t c = classOf(bytes);
    if (lists.kept[c] >= kMaxKept) {
        std::free(memory);
        return;
    }
    if (!lists.drainRegistered)
        registerDrain();
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = lists.heads[c];
    lists.heads[c] = block;
    ++lists.kept[c];
}

bool textMemoryIsRecycled() noexcept
{
    return kRecycle;
}
