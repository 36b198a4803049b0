#include "foundation/signal_event.h"

#include <chrono>
#include <system_error>

namespace {

// Longer waits are cut into pieces so the deadline arithmetic cannot overflow.
constexpr int64_t kLongestPieceMillis = int64_t{1} << 40;

}  // namespace

sXPSignalEvent::sXPSignalEvent(int32_t slotCount)
    : flags(static_cast<size_t>(slotCount > 0 ? slotCount : 0), 0)
{
}

sXPSignalEvent::~sXPSignalEvent()
{
    // A set() still in progress on another thread finishes before the teardown.
    std::lock_guard guard(mutex);
}

int sXPSignalEvent::set(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= flags.size())
        throw rvPrograming;
    // The same signal is pending: this set merges into it, as sets before one
    // wake do, and its flag is raised already.
    if (pendingSlot.load(std::memory_order_acquire) == slot)
        return 1;
    std::lock_guard guard(mutex);
    const int previous = flags[static_cast<size_t>(slot)];
    flags[static_cast<size_t>(slot)] = 1;
    lastSlot = slot;
    // A wake already on its way serves this set as well.
    if (!signalled)
        signalledChanged.notify_one();
    signalled = true;
    pendingSlot.store(slot, std::memory_order_release);
    return previous;
}

int32_t sXPSignalEvent::wait()
{
    try {
        std::unique_lock guard(mutex);
        signalledChanged.wait(guard, [this] { return signalled; });
        signalled = false;
        pendingSlot.store(-1, std::memory_order_release);
        return lastSlot;
    } catch (const std::system_error&) {
        throw rvOSError;
    }
}

ereturnvalue sXPSignalEvent::waitFor(sXPTimeSpanMillis span)
{
    try {
        std::unique_lock guard(mutex);
        int64_t left = span.count > 0 ? span.count : 0;
        // steady_clock: a change of the system time neither shortens nor stretches the wait.
        auto deadline = std::chrono::steady_clock::now();
        do {
            const int64_t piece = left < kLongestPieceMillis ? left : kLongestPieceMillis;
            left -= piece;
            deadline += std::chrono::milliseconds(piece);
            if (signalledChanged.wait_until(guard, deadline, [this] { return signalled; })) {
                signalled = false;
                pendingSlot.store(-1, std::memory_order_release);
                return rvOK;
            }
        } while (left > 0);
        return rvTimedOut;
    } catch (const std::system_error&) {
        throw rvOSError;
    }
}

sXPSignalEvent& sXPSignalEvent::getGlobal()
{
    static sXPSignalEvent* const global = new sXPSignalEvent(32);
    return *global;
}
