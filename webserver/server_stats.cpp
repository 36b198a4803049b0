/*
 * Counts the traffic and keeps one record for each client address. Opening a connection creates or
 * updates the record; requests, failed logins and lock-out tests only look it up, and have a fixed
 * answer when there is none. Connections and requests change the server-wide counters before that
 * lookup, so these move even for an unknown client. Where two locks are held, the map lock is
 * taken first and the purge lock or a record's lock second; purge lets go of the purge lock before
 * it asks for the map.
 */
#include "webserver/server_stats.h"

#include "foundation/process_instance.h"

#include "webserver/counter_clamp.h"

namespace {

sXPProcessInstance<sHTTPServerStats> theStats;

// Cast as it stands, -1 would become 2^64 - 1, and adding that to an unsigned total would take one
// off it.
std::uint64_t byteCount(std::int64_t bytes) { return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0; }

// Active counts follow opens and closes in pairs; an unmatched close never
// takes them below 0.
void lower(std::atomic<std::int64_t>& counter)
{
    std::int64_t now = counter.load(std::memory_order_relaxed);
    // A failed exchange puts the current value into now, so the test against 0 is made again on
    // fresh data. Two closes racing on a count of 1 leave 0: one exchange wins, and the other call
    // then reads 0 and stops.
    while (now > 0 && !counter.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
    }
}

void raise(std::atomic<std::int64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

sHTTPServerStats* sHTTPServerStats::instance()
{
    return theStats.get();
}

void sHTTPServerStats::destroyInstance()
{
    theStats.destroy();
}

// The pointer is good only while the caller holds the map lock, since purge and reset erase
// records. Adding a client does not move the others, as std::map nodes stay where they are.
sHTTPServerStats::sClientEntry* sHTTPServerStats::find(std::string_view client)
{
    const auto found = clients_.find(client);
    return found == clients_.end() ? nullptr : &found->second;
}

ereturnvalue sHTTPServerStats::reset()
{
    std::unique_lock alone(mapLock_);
    clients_.clear();
    {
        std::lock_guard guard(purgeLock_);
        nextPurge_.clear();
    }
    // Only the active counts start over; the running totals of connections, requests, problems and
    // bytes are kept.
    activeConnections_ = 0;
    activeRequests_ = 0;
    return rvOK;
}

ereturnvalue sHTTPServerStats::purge(const sXPFileTime& now)
{
    {
        std::lock_guard guard(purgeLock_);
        // With no time set, as after reset, the first call goes through. A purge at 12:00 sets
        // 12:05; a call at exactly 12:05 still returns here, and one just after it sweeps.
        if (!nextPurge_.isZero() && now <= nextPurge_)
            return rvOK;
        // The next time is set under the same lock as the test, so of several threads arriving
        // together only one sweeps.
        nextPurge_ = now;
        nextPurge_.addMinutes(purgeInterval_);
    }
    sXPFileTime cutOff = now;
    cutOff.subtractMinutes(purgeAge_);
    // Alone on the map, so no record is in use meanwhile.
    std::unique_lock alone(mapLock_);
    // A record goes when its client has nothing open and last closed a connection more than 1440
    // minutes, one day, before now. One open connection keeps it, however old.
    std::erase_if(clients_, [&](const auto& item) {
        return item.second.stats.activeConnections <= 0 && item.second.stats.lastClose < cutOff;
    });
    return rvOK;
}

ereturnvalue sHTTPServerStats::connectionOpened(int, std::string_view client,
                                                std::unique_ptr<sHTTPClientStats>& record)
{
    try {
        raise(activeConnections_);
        raise(connections_);
        {
            // A known client, the common case, needs the map only shared, so openings for other
            // clients are not held up.
            std::shared_lock shared(mapLock_);
            if (sClientEntry* entry = find(client)) {
                std::lock_guard guard(entry->lock);
                entry->stats.connectionOpened();
                record = std::make_unique<sHTTPClientStats>(entry->stats);
                return rvOK;
            }
        }
        // A shared lock cannot be turned into an exclusive one, so it was released first. Another
        // thread may have added the client in between; try_emplace then returns that record
        // instead of replacing it.
        std::unique_lock alone(mapLock_);
        sClientEntry& entry = clients_.try_emplace(std::string(client), client).first->second;
        // The record's own lock is not needed here: nobody else can reach it while the map is held
        // alone.
        entry.stats.connectionOpened();
        record = std::make_unique<sHTTPClientStats>(entry.stats);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPServerStats::connectionClosed(std::string_view client, std::int64_t bytesSent,
                                                std::int64_t bytesReceived)
{
    bytesSent_.fetch_add(byteCount(bytesSent), std::memory_order_relaxed);
    bytesReceived_.fetch_add(byteCount(bytesReceived), std::memory_order_relaxed);
    lower(activeConnections_);
    std::shared_lock shared(mapLock_);
    sClientEntry* entry = find(client);
    if (!entry)
        return rvNotFound;
    std::lock_guard guard(entry->lock);
    entry->stats.connectionClosed();
    return rvOK;
}

int sHTTPServerStats::activeRequestsFor(std::string_view client, std::string_view path)
{
    std::shared_lock shared(mapLock_);
    sClientEntry* entry = find(client);
    if (!entry)
        return 0;
    std::lock_guard guard(entry->lock);
    return entry->stats.activeRequestsFor(path);
}

ereturnvalue sHTTPServerStats::requestStarted(std::string_view client, std::string_view path, int& count)
{
    try {
        raise(requests_);
        raise(activeRequests_);
        std::shared_lock shared(mapLock_);
        sClientEntry* entry = find(client);
        if (!entry) {
            count = 0;
            return rvNotFound;
        }
        // An empty path is not counted (nor is the count changed).
        if (path.empty())
            return rvOK;
        std::lock_guard guard(entry->lock);
        entry->stats.requestStarted(path, count);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPServerStats::requestFinished(std::string_view client, std::string_view path, std::int64_t,
                                               bool problem)
{
    // requestStarted raises this count even for an unknown client or an empty path, so it is
    // lowered before either is tested; otherwise it would drift upwards.
    lower(activeRequests_);
    if (problem)
        raise(problemRequests_);
    std::shared_lock shared(mapLock_);
    sClientEntry* entry = find(client);
    if (!entry)
        return rvNotFound;
    if (path.empty())
        return rvOK;
    std::lock_guard guard(entry->lock);
    entry->stats.requestFinished(path);
    return rvOK;
}

ereturnvalue sHTTPServerStats::authFailed(std::string_view client, int limit, const sXPTimeSpanSeconds& interval)
{
    std::shared_lock shared(mapLock_);
    sClientEntry* entry = find(client);
    if (!entry)
        return rvNotFound;
    std::lock_guard guard(entry->lock);
    entry->stats.authFailed(limit, interval);
    // Set under the record's lock to mirror lockedOutUntil. The release pairs with the acquire in
    // isLockedOut, which reads the flag without that lock.
    entry->lockOutSet.store(!entry->stats.lockedOutUntil.isZero(), std::memory_order_release);
    return rvOK;
}

bool sHTTPServerStats::isLockedOut(std::string_view client, const sXPFileTime& time)
{
    std::shared_lock shared(mapLock_);
    sClientEntry* entry = find(client);
    if (!entry)
        return true;
    if (!entry->lockOutSet.load(std::memory_order_acquire))
        return false;
    std::lock_guard guard(entry->lock);
    const bool lockedOut = entry->stats.isLockedOut(time);
    // The flag is derived again after the test, so once lockedOutUntil is zero later calls return
    // above without taking the record's lock.
    entry->lockOutSet.store(!entry->stats.lockedOutUntil.isZero(), std::memory_order_release);
    return lockedOut;
}

ereturnvalue sHTTPServerStats::exportCounters(std::map<std::string, int>& counters)
{
    try {
        // Entries already in the map stay, as collectStats puts the cache's numbers there first.
        // Each counter is read by itself, so together they are not a snapshot of one moment.
        counters["numActiveConnections"] = clampCounter(activeConnections_.load());
        counters["numConnections"] = clampCounter(connections_.load());
        counters["numRequests"] = clampCounter(requests_.load());
        counters["numActiveRequests"] = clampCounter(activeRequests_.load());
        counters["numProblemRequests"] = clampCounter(problemRequests_.load());
        // Dividing before clamping keeps large totals exact for longer: 3221225472 bytes would not
        // fit an int, but leave as 3145728. Less than 1024 bytes shows as 0.
        counters["kbstatsBytesSent"] = clampCounter(bytesSent_.load() / 1024);
        counters["kbstatsBytesReceived"] = clampCounter(bytesReceived_.load() / 1024);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}
