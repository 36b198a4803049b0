/*
 * Reports one start and one end per guard: the constructor calls requestStarted, and finished_
 * lets only the first finish, explicit or from the destructor, reach requestFinished.
 */
#include "webserver/request_stats_guard.h"

// count_ is declared before started_, so its 0 is set before requestStarted fills it.
sHTTPRequestStatsGuard::sHTTPRequestStatsGuard(sHTTPServerStatsBase& stats, std::string_view client,
                                               std::string_view path)
    : stats_(stats), client_(client), path_(path), started_(stats.requestStarted(client, path, count_))
{
}

sHTTPRequestStatsGuard::~sHTTPRequestStatsGuard() { finish(0, true); }

void sHTTPRequestStatsGuard::finish(std::int64_t bodyBytes, bool problem)
{
    if (finished_)
        return;
    finished_ = true;
    stats_.requestFinished(client_, path_, bodyBytes, problem);
}
