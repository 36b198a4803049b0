#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/critical_section.h"
#include "webserver/server_stats_base.h"

// The process-wide traffic statistics: server-wide counters and one record
// per client address, which carries the per-client limits and the lock-out
// (so a lock-out holds across every connection of the address). Counters are
// 64-bit inside and leave through exportCounters clamped to 32 bits.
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
    sHTTPClientStats* find(std::string_view client);

    sXPCriticalSection lock_;
    sXPTimeSpanMinutes purgeAge_{1440};
    sXPTimeSpanMinutes purgeInterval_{5};
    sXPFileTime nextPurge_;
    std::map<std::string, sHTTPClientStats, std::less<>> clients_;
    std::int64_t activeConnections_ = 0;
    std::int64_t connections_ = 0;
    std::int64_t requests_ = 0;
    std::int64_t activeRequests_ = 0;
    std::int64_t problemRequests_ = 0;
    std::uint64_t bytesSent_ = 0;
    std::uint64_t bytesReceived_ = 0;
};
