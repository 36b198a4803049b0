/*
 * An abstract interface that takes traffic events by client address and answers questions about
 * them. connectionOpened comes first for a client, because it makes the record that the other
 * per-client calls look up.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/file_time.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"
#include "webserver/client_stats.h"

// What the connections, the dispatch, the sites and the server module know of
// the traffic statistics; sHTTPServerStats is its one implementation.
class sHTTPServerStatsBase {
public:
    virtual ~sHTTPServerStatsBase() = default;

    virtual ereturnvalue reset() = 0;
    // The caller supplies the time and may call often; the implementation spaces its sweeps
    // itself.
    virtual ereturnvalue purge(const sXPFileTime& now) = 0;
    virtual ereturnvalue connectionOpened(int connectionId, std::string_view client,
                                          std::unique_ptr<sHTTPClientStats>& record) = 0;
    virtual ereturnvalue connectionClosed(std::string_view client, std::int64_t bytesSent,
                                          std::int64_t bytesReceived) = 0;
    virtual int activeRequestsFor(std::string_view client, std::string_view path) = 0;
    // count becomes 0 together with rvNotFound when the client has no record.
    virtual ereturnvalue requestStarted(std::string_view client, std::string_view path, int& count) = 0;
    virtual ereturnvalue requestFinished(std::string_view client, std::string_view path, std::int64_t bodyBytes,
                                         bool problem) = 0;
    virtual ereturnvalue authFailed(std::string_view client, int limit, const sXPTimeSpanSeconds& interval) = 0;
    // The answer is for the given time, so a lock-out ends by the caller's clock.
    virtual bool isLockedOut(std::string_view client, const sXPFileTime& time) = 0;
    virtual ereturnvalue exportCounters(std::map<std::string, int>& counters) = 0;
};
