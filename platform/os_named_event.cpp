/*
 * Keeps the event in one shared 32-bit word, which set and reset change atomically and wait
 * examines before every sleep. The kernel is entered only to sleep or to wake sleepers; the word
 * alone decides the outcome. Until open succeeds, the other operations fail without touching the
 * memory.
 */
#include "platform/os_named_event.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t eventSize = sizeof(std::uint32_t);
constexpr std::uint32_t signalledBit = 1;
constexpr std::uint32_t oneSet = 2;

// Without FUTEX_PRIVATE_FLAG: the waiters are in other processes too.
long futexCall(std::uint32_t* word, int operation, std::uint32_t value, const timespec* timeout)
{
    return ::syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

}  // namespace

eOSNamedResult sOSNamedEvent::open(std::string_view name, eOSNamedOpen how)
{
    return object_.open(name, eventSize, how);
}

bool sOSNamedEvent::set()
{
    if (!object_.isOpen())
        return false;
    auto* word = static_cast<std::uint32_t*>(object_.data());
    std::atomic_ref<std::uint32_t> state(*word);
    std::uint32_t old = state.load();
    // Counts the set and raises bit 0 in one step: 4 becomes 7, and a reset then leaves 6. A
    // failed exchange reloads old, so no concurrent set is lost. The change must precede the wake,
    // or a woken waiter could find the old word and sleep again.
    while (!state.compare_exchange_weak(old, (old + oneSet) | signalledBit)) {
    }
    return futexCall(word, FUTEX_WAKE, INT_MAX, nullptr) >= 0;
}

bool sOSNamedEvent::reset()
{
    if (!object_.isOpen())
        return false;
    std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(object_.data())).fetch_and(~signalledBit);
    return true;
}

bool sOSNamedEvent::isSet() const
{
    if (!object_.isOpen())
        return false;
    return (std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(object_.data())).load() &
            signalledBit) != 0;
}

sOSNamedEvent::eWait sOSNamedEvent::wait(long long timeoutMillis) const
{
    if (!object_.isOpen())
        return eWait::failed;
    using clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as FUTEX_WAIT measures
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMillis < 0 ? 0 : timeoutMillis);
    auto* word = static_cast<std::uint32_t*>(object_.data());
    std::atomic_ref<std::uint32_t> state(*word);
    const std::uint32_t start = state.load();
    std::uint32_t seen = start;
    for (;;) {
        // The count is compared for inequality only, so its wrapping round does no harm.
        if ((seen & signalledBit) != 0 || (seen >> 1) != (start >> 1))
            return eWait::signalled;
        // Recomputed on each pass, since FUTEX_WAIT takes a relative time and early wakes must not
        // lengthen the wait.
        timespec remaining {};
        if (timeoutMillis >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - clock::now()).count();
            if (left <= 0)
                return eWait::timedOut;
            remaining.tv_sec = static_cast<time_t>(left / 1000000000LL);
            remaining.tv_nsec = static_cast<long>(left % 1000000000LL);
        }
        // The kernel sleeps only if the word still equals seen; otherwise EAGAIN leads to a
        // reload. A timeout also reloads, so a set arriving at the deadline still counts.
        if (futexCall(word, FUTEX_WAIT, seen, timeoutMillis >= 0 ? &remaining : nullptr) != 0 &&
            errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT)
            return eWait::failed;
        seen = state.load();
    }
}
