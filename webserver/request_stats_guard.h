#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/result_codes.h"
#include "webserver/server_stats_base.h"

// Counts one request as started for as long as it lives, so a request counted
// as started is always counted as finished: finish records the end with the
// body bytes and the problem flag; a request left unfinished (its handler
// threw) is finished by the destructor as a problem request with no bytes.
// The client and path texts must outlive the guard.
class sHTTPRequestStatsGuard {
public:
    sHTTPRequestStatsGuard(sHTTPServerStatsBase& stats, std::string_view client, std::string_view path);
    ~sHTTPRequestStatsGuard();
    sHTTPRequestStatsGuard(const sHTTPRequestStatsGuard&) = delete;
    sHTTPRequestStatsGuard& operator=(const sHTTPRequestStatsGuard&) = delete;

    // What requestStarted gave: 1, or 20 (count 0) for a client without a record.
    ereturnvalue started() const { return started_; }
    // The client's running requests for the path, this one included.
    int count() const { return count_; }
    // Records the end once; later calls do nothing.
    void finish(std::int64_t bodyBytes, bool problem);

private:
    sHTTPServerStatsBase& stats_;
    std::string_view client_;
    std::string_view path_;
    int count_ = 0;
    ereturnvalue started_;
    bool finished_ = false;
};
