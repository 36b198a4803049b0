/*
 * Keeps the running counts for one client: connections open and close in pairs, requests start and
 * finish in pairs per path, and failed logins add up until they set a lock-out that a later
 * isLockedOut call clears. No method takes a lock, so calls that change one record must not
 * overlap.
 */
#include "webserver/client_stats.h"

void sHTTPClientStats::connectionOpened()
{
    lastClose.clear();
    ++activeConnections;
}

void sHTTPClientStats::connectionClosed()
{
    // A close without a matching open is ignored, so the count stays at 0 and lastClose keeps its
    // time.
    if (activeConnections <= 0)
        return;
    if (--activeConnections == 0)
        lastClose.setNow();
}

void sHTTPClientStats::requestStarted(std::string_view path, int& count)
{
    if (path.empty())
        return;
    auto found = activeRequests.find(path);
    if (found == activeRequests.end())
        found = activeRequests.emplace(std::string(path), 0).first;
    count = ++found->second;
}

void sHTTPClientStats::requestFinished(std::string_view path)
{
    if (path.empty())
        return;
    const auto found = activeRequests.find(path);
    if (found == activeRequests.end())
        return;
    if (found->second <= 1)
        activeRequests.erase(found);
    else
        --found->second;
}

int sHTTPClientStats::activeRequestsFor(std::string_view path) const
{
    const auto found = activeRequests.find(path);
    return found == activeRequests.end() ? 0 : found->second;
}

void sHTTPClientStats::authFailed(int limit, const sXPTimeSpanSeconds& interval)
{
    ++authFailures;
    // With a limit of 3 the third failure locks. The count stays at 3 when that lock-out is
    // cleared, so a fourth failure locks again at once.
    if (limit > 0 && authFailures >= limit && lockedOutUntil.isZero()) {
        lockedOutUntil.setNow();
        lockedOutUntil.addSeconds(interval);
    }
}

bool sHTTPClientStats::isLockedOut(const sXPFileTime& time)
{
    if (lockedOutUntil.isZero())
        return false;
    if (time < lockedOutUntil)
        return true;
    lockedOutUntil.clear();
    return false;
}
