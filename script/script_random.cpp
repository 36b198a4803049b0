/*
 * Steps a random state held per thread, so threads do not disturb each other's sequences; from
 * state 1 the first draw is 41.
 */
#include "script/script_random.h"

#include "platform/os_clock.h"

namespace {

thread_local std::uint32_t randomState = 1;

}  // namespace

int scriptRandomDraw() noexcept {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFFu);
}

void seedRandom(std::int32_t seed) noexcept {
    randomState = seed != 0 ? static_cast<std::uint32_t>(seed) : sOSClock::tickCount();
}
