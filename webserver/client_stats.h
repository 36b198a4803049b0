#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "foundation/file_time.h"
#include "foundation/time_span.h"

// The traffic record of one client address: its open connections, its
// running requests per URL path and its failed logins with any lock-out.
class sHTTPClientStats {
public:
    explicit sHTTPClientStats(std::string_view address) : clientAddress(address) {}

    std::string clientAddress;
    sXPFileTime lastClose;  // when its last open connection closed; zero while one is open
    int activeConnections = 0;
    std::int64_t authFailures = 0;  // never lowered while the record lives
    sXPFileTime lockedOutUntil;     // zero when no lock-out is in force
    std::map<std::string, int, std::less<>> activeRequests;  // only paths with a count of 1 or more

    void connectionOpened();
    void connectionClosed();
    // Raises the path's count and gives it out; an empty path changes nothing
    // and leaves count as it was.
    void requestStarted(std::string_view path, int& count);
    void requestFinished(std::string_view path);
    int activeRequestsFor(std::string_view path) const;
    // A failure that reaches a limit above 0 locks the client out for the
    // interval from now, unless a lock-out is already set.
    void authFailed(int limit, const sXPTimeSpanSeconds& interval);
    // True before the lock-out's end; a lock-out that has run out is cleared.
    bool isLockedOut(const sXPFileTime& time);
};
