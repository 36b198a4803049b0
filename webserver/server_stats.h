#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/os_adaptive_mutex.h"
#include "webserver/server_stats_base.h"

// The process-wide traffic statistics: server-wide counters and one record
// per client address, which carries the per-client limits and the lock-out
// (so a lock-out holds across every connection of the address). Counters are
// 64-bit inside and leave through exportCounters clamped to 32 bits.
//
// Every request passes through here several times, from many threads at once
// and mostly for the same few clients, so nothing is one lock for all: the
// server-wide counters are atomic, the client map is read under a shared lock
// (only adding, purging and resetting take it alone), and each record has a
// lock of its own that is taken only when its lock-out or path counts change
// or are read.
class sHTTPServerStats : public sHTTPServerStatsBase {
public:
    sHTTPServerStats() = default;
    ~sHTTPServerStats() override = default;
    sHTTPServerStats(const sHTTPServerStats&) = delete;
    sHTTPServerStats& operator=(const sHTTPServerStats&) = delete;

    static sHTTPServerStats* instance();
    static void destroyInstance();

    ereturnvalue reset() override;
    ereturnvalue purge(const sXPFileTime& now) override;
    // The connection id is not used. record receives a copy of the client's
    // record after the update, and stays untouched when the call fails.
    ereturnvalue connectionOpened(int connectionId, std::string_view client,
                                  std::unique_ptr<sHTTPClientStats>& record) override;
    // Negative byte counts count as 0.
    ereturnvalue connectionClosed(std::string_view client, std::int64_t bytesSent,
                                  std::int64_t bytesReceived) override;
    int activeRequestsFor(std::string_view client, std::string_view path) override;
    ereturnvalue requestStarted(std::string_view client, std::string_view path, int& count) override;
    // The body bytes are not used.
    ereturnvalue requestFinished(std::string_view client, std::string_view path, std::int64_t bodyBytes,
                                 bool problem) override;
    ereturnvalue authFailed(std::string_view client, int limit, const sXPTimeSpanSeconds& interval) override;
    // A client without a record, and any failure, count as locked out.
    bool isLockedOut(std::string_view client, const sXPFileTime& time) override;
    ereturnvalue exportCounters(std::map<std::string, int>& counters) override;

private:
    struct sClientEntry {
        explicit sClientEntry(std::string_view address) : stats(address) {}
        // Guards stats while the map is shared; every connection of the
        // client takes it, each for a moment.
        sOSAdaptiveMutex lock;
        // lockedOutUntil is set: without one, the lock-out test needs no lock.
        std::atomic<bool> lockOutSet{false};
        sHTTPClientStats stats;
    };

    // Under the map lock, shared or alone.
    sClientEntry* find(std::string_view client);

    std::mutex purgeLock_;  // guards nextPurge_
    sXPTimeSpanMinutes purgeAge_{1440};
    sXPTimeSpanMinutes purgeInterval_{5};
    sXPFileTime nextPurge_;
    std::shared_mutex mapLock_;
    std::map<std::string, sClientEntry, std::less<>> clients_;
    std::atomic<std::int64_t> activeConnections_{0};
    std::atomic<std::int64_t> connections_{0};
    std::atomic<std::int64_t> requests_{0};
    std::atomic<std::int64_t> activeRequests_{0};
    std::atomic<std::int64_t> problemRequests_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<std::uint64_t> bytesReceived_{0};
};
