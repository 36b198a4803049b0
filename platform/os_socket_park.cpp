#include "platform/os_socket_park.h"

#include "platform/os_adaptive_mutex.h"
#include "platform/os_pooled_thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Threads that sleep in one shard's wait at a time. Each readiness wakes a
// sleeping one; with one, the threads that finish a turn find the next one
// ready and take it without sleeping, which is what spares the switches.
constexpr int maxWatchers = 1;
constexpr std::size_t placesPerChunk = 1024;
constexpr std::size_t maxChunks = 4096;
constexpr std::int64_t stepNanos = std::int64_t{sOSSocketPark::stepMillis} * 1000000;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

std::int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One owner's place. The word is the place's epoch (one per owner) times
// two, plus one while parked. A socket is watched for as long as it is open,
// edge-triggered, and its events name the epoch: an event of a socket that
// an earlier owner handed on (to be closed later) is known and dropped.
// Places are never freed, so a late event always reads a live word.
struct sPlace {
    std::atomic<std::uint64_t> word{0};
    sOSParkedTurn* owner = nullptr;
    // The socket watched for this epoch's owner; -1 for none yet.
    int watchedFd = -1;
    // Guarded by the shard's lock: its queue of parked places, oldest first.
    std::int64_t due = 0;
    sPlace* previous = nullptr;
    sPlace* next = nullptr;
    bool listed = false;
};

std::uint32_t epochOf(const sPlace& p)
{
    return static_cast<std::uint32_t>(p.word.load(std::memory_order_relaxed) >> 1);
}

// The place's owner, now no longer parked, when this caller is the one that
// ends its parking in that epoch; else null.
sOSParkedTurn* claim(sPlace& p, std::uint32_t epoch)
{
    std::uint64_t word = p.word.load(std::memory_order_acquire);
    if ((word & 1) == 0 || static_cast<std::uint32_t>(word >> 1) != epoch)
        return nullptr;
    if (!p.word.compare_exchange_strong(word, word & ~std::uint64_t{1}, std::memory_order_acq_rel))
        return nullptr;
    return p.owner;
}

// The places, made in chunks that are never freed.
class sPlaces {
public:
    std::uint32_t take()
    {
        std::lock_guard guard(lock_);
        std::uint32_t place = 0;
        if (!free_.empty()) {
            place = free_.back();
            free_.pop_back();
        } else {
            // Place 0 stands for none.
            const std::size_t made = made_ + 1;
            if (made / placesPerChunk >= maxChunks)
                return 0;
            made_ = made;
            std::atomic<sPlace*>& chunk = chunks_[made / placesPerChunk];
            if (!chunk.load(std::memory_order_relaxed))
                chunk.store(new sPlace[placesPerChunk], std::memory_order_release);
            place = static_cast<std::uint32_t>(made);
        }
        // A new epoch: events of the last owner's socket no longer match.
        sPlace& p = at(place);
        p.word.store(std::uint64_t{epochOf(p) + 1} << 1, std::memory_order_relaxed);
        p.watchedFd = -1;
        return place;
    }

    void give(std::uint32_t place)
    {
        std::lock_guard guard(lock_);
        free_.push_back(place);
    }

    sPlace& at(std::uint32_t place) const
    {
        return chunks_[place / placesPerChunk].load(std::memory_order_acquire)[place % placesPerChunk];
    }

private:
    sOSAdaptiveMutex lock_;
    std::vector<std::uint32_t> free_;
    std::size_t made_ = 0;
    std::atomic<sPlace*> chunks_[maxChunks] {};
};

class sShard;
void runTurnOf(sOSParkedTurn& owner, sShard& shard);

// One epoll set with the queue of the places parked in it. Threads serving
// one set's sockets meet only on its locks, in the kernel and here.
class sShard {
public:
    sShard() : epollFd_(epoll_create1(EPOLL_CLOEXEC)) {}

    bool usable() const { return epollFd_ >= 0; }
    int epollFd() const { return epollFd_; }
    std::int64_t parked() const { return parked_.load(std::memory_order_relaxed); }

    // Queued with its step and marked parked.
    void enqueue(sPlace& p, sOSParkedTurn& owner)
    {
        std::lock_guard guard(lock_);
        p.owner = &owner;
        p.due = nowNanos() + stepNanos;
        p.previous = tail_;
        p.next = nullptr;
        (tail_ ? tail_->next : head_) = &p;
        tail_ = &p;
        p.listed = true;
        parked_.fetch_add(1, std::memory_order_relaxed);
        setFrontDue();
        // Under the lock, so that the sweep sees a queued place parked.
        p.word.store(p.word.load(std::memory_order_relaxed) | 1, std::memory_order_release);
    }

    void unlist(sPlace& p)
    {
        std::lock_guard guard(lock_);
        removeLocked(p);
    }

    // The turns whose step is over, run one by one on this thread.
    void runDue()
    {
        while (nowNanos() >= frontDue_.load(std::memory_order_relaxed)) {
            sOSParkedTurn* owner = nullptr;
            {
                std::lock_guard guard(lock_);
                sPlace* front = head_;
                if (!front || front->due > nowNanos())
                    return;
                removeLocked(*front);
                owner = claim(*front, epochOf(*front));
            }
            // Else its socket's event won the place, and its taker runs the turn.
            if (owner)
                runTurnOf(*owner, *this);
        }
    }

    // Milliseconds until the oldest parked place is due, within one step.
    int millisUntilDue() const
    {
        const std::int64_t due = frontDue_.load(std::memory_order_relaxed);
        if (due == never)
            return sOSSocketPark::stepMillis;
        const std::int64_t left = (due - nowNanos() + 999999) / 1000000;
        return static_cast<int>(std::clamp<std::int64_t>(left, 1, sOSSocketPark::stepMillis));
    }

    std::atomic<int> watchers{0};
    // Turns begun from this shard's events, for the guard to see it move.
    std::atomic<std::uint64_t> turnsBegun{0};
    std::uint64_t turnsSeenByGuard = 0;

private:
    void removeLocked(sPlace& p)
    {
        if (!p.listed)
            return;
        (p.previous ? p.previous->next : head_) = p.next;
        (p.next ? p.next->previous : tail_) = p.previous;
        p.previous = p.next = nullptr;
        p.listed = false;
        parked_.fetch_sub(1, std::memory_order_relaxed);
        setFrontDue();
    }

    void setFrontDue() { frontDue_.store(head_ ? head_->due : never, std::memory_order_relaxed); }

    const int epollFd_;
    sOSAdaptiveMutex lock_;
    sPlace* head_ = nullptr;
    sPlace* tail_ = nullptr;
    std::atomic<std::int64_t> parked_{0};
    std::atomic<std::int64_t> frontDue_{never};
};

// The sockets, spread over one shard for every two processors: enough that
// the threads serving them seldom meet on a shard's locks, few enough that
// a thread ending a turn often finds the next socket of its shard ready.
// Turns that take long lend their watch (lendWatch), so a shard is not held
// up behind them.
struct sPark {
    sPark()
        : shardCount(std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 1, 32)),
          shards(new sShard[static_cast<std::size_t>(shardCount)])
    {
        for (int i = 0; i < shardCount; ++i)
            usable = usable && shards[i].usable();
    }
    sShard& shardOf(std::uint32_t place) const { return shards[place % static_cast<std::uint32_t>(shardCount)]; }
    std::int64_t parked() const
    {
        std::int64_t total = 0;
        for (int i = 0; i < shardCount; ++i)
            total += shards[i].parked();
        return total;
    }

    const int shardCount;
    std::unique_ptr<sShard[]> shards;
    sPlaces places;
    bool usable = true;
};

// Never deleted: kept threads may watch it until the process ends.
sPark& thePark()
{
    static sPark* const park = new sPark;
    return *park;
}

// The shard whose socket this thread parked last: it serves that one next.
thread_local sShard* servedShard = nullptr;
// The shard whose event began the turn this thread runs now.
thread_local sShard* turnShard = nullptr;

void runTurnOf(sOSParkedTurn& owner, sShard& shard)
{
    sShard* const outer = std::exchange(turnShard, &shard);
    owner.resumeTurn();
    turnShard = outer;
}

// A kept thread more, to watch the shard while its threads run turns that last.
void recruitWatcher(sShard& shard)
{
    try {
        sOSPooledThread([&shard] { servedShard = &shard; }).detach();
    } catch (const std::system_error&) {
        // The guard tries again at its next look.
    }
}

// The threads of a shard watch it between turns, so a turn that blocks
// without lending its watch (a body that comes slowly) leaves its sockets
// unwatched until it ends. The guard looks at every shard every 20 ms while
// sockets are parked, and brings in a thread for one with parked sockets, no
// watcher and no turn begun since its last look. It ends when nothing has
// been parked for a step.
constexpr auto guardLook = std::chrono::milliseconds(20);
std::atomic<bool> guardRunning{false};

void guardShards()
{
    sPark& park = thePark();
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(guardLook);
        bool anyParked = false;
        for (int i = 0; i < park.shardCount; ++i) {
            sShard& shard = park.shards[i];
            const std::uint64_t begun = shard.turnsBegun.load(std::memory_order_relaxed);
            if (shard.parked() > 0) {
                anyParked = true;
                if (shard.watchers.load(std::memory_order_relaxed) == 0 && begun == shard.turnsSeenByGuard)
                    recruitWatcher(shard);
            }
            shard.turnsSeenByGuard = begun;
        }
        const auto now = std::chrono::steady_clock::now();
        if (anyParked)
            idleSince = now;
        else if (now - idleSince > std::chrono::milliseconds(sOSSocketPark::stepMillis)) {
            guardRunning.store(false);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // A park that saw the guard running just before it stopped is looked at again.
            if (park.parked() == 0 || guardRunning.exchange(true))
                return;
            idleSince = now;
        }
    }
}

// Called after a place is queued.
void ensureGuard()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (guardRunning.load(std::memory_order_relaxed) || guardRunning.exchange(true))
        return;
    try {
        std::thread(guardShards).detach();
    } catch (const std::system_error&) {
        guardRunning.store(false);
    }
}

void serveShard(sShard& shard)
{
    while (shard.parked() > 0) {
        shard.runDue();
        const bool watch = shard.watchers.load(std::memory_order_relaxed) < maxWatchers;
        int timeout = 0;
        if (watch) {
            timeout = shard.millisUntilDue();
            shard.watchers.fetch_add(1, std::memory_order_relaxed);
        }
        epoll_event event {};
        const int got = epoll_wait(shard.epollFd(), &event, 1, timeout);
        const int othersWatching = watch ? shard.watchers.fetch_sub(1, std::memory_order_relaxed) - 1 : 0;
        if (got == 1) {
            sPlace& p = thePark().places.at(static_cast<std::uint32_t>(event.data.u64 >> 32));
            sOSParkedTurn* owner = claim(p, static_cast<std::uint32_t>(event.data.u64));
            if (!owner)
                continue;
            shard.unlist(p);
            shard.turnsBegun.fetch_add(1, std::memory_order_relaxed);
            runTurnOf(*owner, shard);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing ready for a thread beyond the watchers, or a wait that ran
        // out while another thread watches: this one is not wanted here.
        if (got < 0 || !watch)
            return;
        shard.runDue();
        if (othersWatching > 0)
            return;
    }
}

}  // namespace

std::uint32_t sOSSocketPark::takePlace()
{
    sPark& park = thePark();
    return park.usable ? park.places.take() : 0;
}

void sOSSocketPark::givePlace(std::uint32_t place)
{
    if (place != 0)
        thePark().places.give(place);
}

sOSSocketPark::eParked sOSSocketPark::park(std::uint32_t place, int fd, sOSParkedTurn& owner)
{
    sPark& park = thePark();
    if (place == 0 || !park.usable)
        return eParked::refused;
    sPlace& p = park.places.at(place);
    sShard& shard = park.shardOf(place);
    const std::uint32_t epoch = epochOf(p);
    if (p.watchedFd != fd) {
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        event.data.u64 = std::uint64_t{place} << 32 | epoch;
        if (epoll_ctl(shard.epollFd(), EPOLL_CTL_ADD, fd, &event) != 0 &&
            (errno != EEXIST || epoll_ctl(shard.epollFd(), EPOLL_CTL_MOD, fd, &event) != 0))
            return eParked::refused;
        p.watchedFd = fd;
    }
    servedShard = &shard;
    shard.enqueue(p, owner);
    ensureGuard();
    // Bytes that came before the place was marked parked raised their edge
    // unseen: a look now finds them.
    pollfd look {fd, POLLIN | POLLRDHUP, 0};
    if (poll(&look, 1, 0) == 0 || !claim(p, epoch))
        return eParked::parked;
    shard.unlist(p);
    return eParked::readyNow;
}

void sOSSocketPark::serve()
{
    sShard* shard = servedShard;
    servedShard = nullptr;
    if (shard)
        serveShard(*shard);
}

void sOSSocketPark::lendWatch()
{
    sShard* const shard = turnShard;
    if (shard && shard->parked() > 0 && shard->watchers.load(std::memory_order_relaxed) == 0)
        recruitWatcher(*shard);
}
