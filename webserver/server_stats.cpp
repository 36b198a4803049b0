#include "webserver/server_stats.h"

#include "foundation/process_instance.h"
#include <mutex>

#include "webserver/counter_clamp.h"

namespace {

sXPProcessInstance<sHTTPServerStats> theStats;

std::uint64_t byteCount(std::int64_t bytes) { return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0; }

// Active counts follow opens and closes in pairs; an unmatched close never
// takes them below 0.
void lower(std::int64_t& counter)
{
    if (counter > 0)
        --counter;
}

}  // namespace

sHTTPServerStats* sHTTPServerStats::instance()
{
    return theStats.get();
}

void sHTTPServerStats::destroyInstance()
{
    theStats.destroy();
}

sHTTPClientStats* sHTTPServerStats::find(std::string_view client)
{
    const auto found = clients_.find(client);
    return found == clients_.end() ? nullptr : &found->second;
}

ereturnvalue sHTTPServerStats::reset()
{
    std::lock_guard guard(lock_);
    clients_.clear();
    nextPurge_.clear();
    activeConnections_ = 0;
    activeRequests_ = 0;
    return rvOK;
}

ereturnvalue sHTTPServerStats::purge(const sXPFileTime& now)
{
    std::lock_guard guard(lock_);
    if (!nextPurge_.isZero() && now <= nextPurge_)
        return rvOK;
    nextPurge_ = now;
    nextPurge_.addMinutes(purgeInterval_);
    sXPFileTime cutOff = now;
    cutOff.subtractMinutes(purgeAge_);
    std::erase_if(clients_, [&](const auto& item) {
        return item.second.activeConnections <= 0 && item.second.lastClose < cutOff;
    });
    return rvOK;
}

ereturnvalue sHTTPServerStats::connectionOpened(int, std::string_view client,
                                                std::unique_ptr<sHTTPClientStats>& record)
{
    try {
        std::lock_guard guard(lock_);
        ++activeConnections_;
        ++connections_;
        sHTTPClientStats* stats = find(client);
        if (!stats)
            stats = &clients_.emplace(std::string(client), sHTTPClientStats(client)).first->second;
        stats->connectionOpened();
        record = std::make_unique<sHTTPClientStats>(*stats);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPServerStats::connectionClosed(std::string_view client, std::int64_t bytesSent,
                                                std::int64_t bytesReceived)
{
    std::lock_guard guard(lock_);
    bytesSent_ += byteCount(bytesSent);
    bytesReceived_ += byteCount(bytesReceived);
    lower(activeConnections_);
    sHTTPClientStats* stats = find(client);
    if (!stats)
        return rvNotFound;
    stats->connectionClosed();
    return rvOK;
}

int sHTTPServerStats::activeRequestsFor(std::string_view client, std::string_view path)
{
    std::lock_guard guard(lock_);
    const sHTTPClientStats* stats = find(client);
    return stats ? stats->activeRequestsFor(path) : 0;
}

ereturnvalue sHTTPServerStats::requestStarted(std::string_view client, std::string_view path, int& count)
{
    try {
        std::lock_guard guard(lock_);
        ++requests_;
        ++activeRequests_;
        sHTTPClientStats* stats = find(client);
        if (!stats) {
            count = 0;
            return rvNotFound;
        }
        stats->requestStarted(path, count);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPServerStats::requestFinished(std::string_view client, std::string_view path, std::int64_t,
                                               bool problem)
{
    std::lock_guard guard(lock_);
    lower(activeRequests_);
    if (problem)
        ++problemRequests_;
    sHTTPClientStats* stats = find(client);
    if (!stats)
        return rvNotFound;
    stats->requestFinished(path);
    return rvOK;
}

ereturnvalue sHTTPServerStats::authFailed(std::string_view client, int limit, const sXPTimeSpanSeconds& interval)
{
    std::lock_guard guard(lock_);
    sHTTPClientStats* stats = find(client);
    if (!stats)
        return rvNotFound;
    stats->authFailed(limit, interval);
    return rvOK;
}

bool sHTTPServerStats::isLockedOut(std::string_view client, const sXPFileTime& time)
{
    std::lock_guard guard(lock_);
    sHTTPClientStats* stats = find(client);
    return !stats || stats->isLockedOut(time);
}

ereturnvalue sHTTPServerStats::exportCounters(std::map<std::string, int>& counters)
{
    try {
        std::lock_guard guard(lock_);
        counters["numActiveConnections"] = clampCounter(activeConnections_);
        counters["numConnections"] = clampCounter(connections_);
        counters["numRequests"] = clampCounter(requests_);
        counters["numActiveRequests"] = clampCounter(activeRequests_);
        counters["numProblemRequests"] = clampCounter(problemRequests_);
        counters["kbstatsBytesSent"] = clampCounter(bytesSent_ / 1024);
        counters["kbstatsBytesReceived"] = clampCounter(bytesReceived_ / 1024);
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}
