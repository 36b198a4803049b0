/*
 * Drains and closes sockets on a single watcher thread, which the first socket taken starts. A
 * socket goes into arrived_ under the lock; the watcher moves it to watched_ and waits on it with
 * the lock released, so take() is not held up. Dropping an entry from its vector closes the
 * socket. wake_ works both ways: it wakes the watcher and tells closeAll() that its request is
 * done.
 */
#include "webserver/lingering_closer.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "webserver/connection_limits.h"

namespace {

// How long a socket just taken may wait before it is watched; what its client
// sends meanwhile waits in the socket.
constexpr int watchStepMillis = 10;
// More sockets than this lingering at once: the oldest is closed at once.
constexpr std::size_t maxLingering = 4096;
constexpr std::size_t scratchBytes = 64 * 1024;

}  // namespace

sHTTPLingeringCloser& sHTTPLingeringCloser::instance()
{
    static sHTTPLingeringCloser closer;
    return closer;
}

// The watcher uses this object's members, so it must end before they are destroyed; destroying a
// joinable std::thread would also terminate the process.
sHTTPLingeringCloser::~sHTTPLingeringCloser()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

void sHTTPLingeringCloser::take(sOSSocket&& socket)
{
    if (!socket.isValid())
        return;
    const auto now = steadyClock::now();
    std::lock_guard guard(lock_);
    if (!watcher_.joinable() && !stopping_) {
        try {
            watcher_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            return;  // no thread to be had: the socket closes now
        }
    }
    // Both times start at now, so a client that sends nothing still gets the full quiet time.
    arrived_.push_back({std::move(socket), now, now});
    ++open_;
    wake_.notify_all();
}

void sHTTPLingeringCloser::closeAll()
{
    std::unique_lock held(lock_);
    arrived_.clear();
    if (!watcher_.joinable())
        return;
    // watched_ belongs to the watcher thread, so it is cleared there on request and not here.
    closeAllRequested_ = true;
    wake_.notify_all();
    // Returns once the sockets are closed: the watcher looks between two
    // short waits.
    wake_.wait_for(held, std::chrono::seconds(1), [this] { return !closeAllRequested_; });
}

std::size_t sHTTPLingeringCloser::count()
{
    std::lock_guard guard(lock_);
    return open_;
}

void sHTTPLingeringCloser::watch()
{
    for (;;) {
        {
            std::unique_lock held(lock_);
            // While watched_ holds sockets this does not block; the short wait in drainWatched()
            // then paces the loop.
            wake_.wait(held, [this] {
                return stopping_ || closeAllRequested_ || !arrived_.empty() || !watched_.empty();
            });
            if (stopping_)
                break;
            if (closeAllRequested_) {
                watched_.clear();
                closeAllRequested_ = false;
                open_ = 0;
                wake_.notify_all();
            }
            // Done after the clearing above, so a socket taken while closeAll() waits is kept.
            for (sLingering& socket : arrived_)
                watched_.push_back(std::move(socket));
            arrived_.clear();
            // Arrivals join at the back and drainWatched() keeps the order, so the front is the
            // oldest: of 4100 sockets the first 4 go.
            if (watched_.size() > maxLingering)
                watched_.erase(watched_.begin(), watched_.end() - static_cast<std::ptrdiff_t>(maxLingering));
            open_ = watched_.size();
        }
        if (!watched_.empty())
            drainWatched();
    }
    watched_.clear();
}

void sHTTPLingeringCloser::drainWatched()
{
    std::vector<const sOSSocket*> sockets;
    sockets.reserve(watched_.size());
    for (const sLingering& entry : watched_)
        sockets.push_back(&entry.socket);
    const auto ready = std::make_unique<bool[]>(watched_.size());
    const int count = static_cast<int>(sockets.size());
    if (sOSSocket::waitAnyReadable(sockets.data(), ready.get(), count, watchStepMillis) < 0) {
        watched_.clear();
        return;
    }
    thread_local std::vector<char> scratch(scratchBytes);
    const auto now = steadyClock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        sLingering& entry = watched_[i];
        bool ended = false;
        if (ready[i]) {
            // One read of at most 64 KiB per look, so a busy client cannot hold up the others; the
            // rest waits for the next look.
            const long got = entry.socket.receive(scratch.data(), scratch.size());
            ended = got <= 0;
            entry.lastData = now;
        }
        // The total limit runs from begun, which data does not move, so a client that keeps
        // sending cannot stretch it.
        ended = ended || now - entry.lastData >= std::chrono::milliseconds(lingerQuietMillis) ||
                now - entry.begun >= std::chrono::milliseconds(lingerTotalMillis);
        if (!ended) {
            // Kept entries slide forward over ended ones: when entry 0 of 3 has ended, 1 and 2
            // move to 0 and 1. An entry is not moved onto itself.
            if (kept != i)
                watched_[kept] = std::move(entry);
            ++kept;
        }
    }
    watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(kept), watched_.end());
    std::lock_guard guard(lock_);
    open_ = watched_.size() + arrived_.size();
}
