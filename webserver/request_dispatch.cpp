#include <optional>

#include "foundation/system_log.h"
#include "webserver/http_connection.h"
#include "webserver/request_stats_guard.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"
#include "webserver/web_site.h"

namespace {

// What a client is told to wait before it tries again after a 503.
constexpr const char* retryAfterSeconds = "2";

void refuse(sHTTPServerResponse& response, ehttpstatus status)
{
    response.setForceClose(true);
    response.setStatus(status);
}

}  // namespace

sHTTPSecServerConnection::eRoute sHTTPSecServerConnection::chooseRoute(const sHTTPServerRequest& request,
                                                                       bool tooLarge, sHTTPWebSite*& site,
                                                                       bool& matched)
{
    sHTTPServerSettings* settings = sHTTPServerSettings::instance();
    // A Host that could name two sites chooses none.
    const bool badHost = !tooLarge && request.hostInvalid;
    matched = !badHost && settings->findSite(request, site) == rvOK;
    if (!matched) {
        // An unknown host is answered by the first site that is not the Admin
        // site. A head refused as too large was never read to its Host, and a
        // Host that cannot be read names no host: some site always answers them.
        site = nullptr;
        const bool answered = tooLarge || badHost;
        if (settings->showSiteNotFoundError() || answered)
            settings->firstNonAdminSite(site);
        if (site == nullptr && answered && !settings->sites().empty())
            site = settings->sites().front().get();
        if (site == nullptr)
            return eRoute::dropUnknownHost;
    }
    // Too large wherever it was going, and answered 400 whatever else holds.
    if (tooLarge)
        return eRoute::tooLarge;
    if (badHost)
        return eRoute::badHost;
    if (clientRecord && clientRecord->activeConnections > site->maxOpenConnectionsPerIP())
        return eRoute::tooManyConnections;
    if (!matched)
        return eRoute::unknownHost;
    if (bodyRefused)
        return eRoute::bodyMemoryFull;
    if (sHTTPServerStats::instance()->isLockedOut(peer.text, request.receivedTime))
        return eRoute::lockedOut;
    return eRoute::regular;
}

bool sHTTPSecServerConnection::answerKnownBeforeBody(const sHTTPServerRequest& request)
{
    sHTTPWebSite* site = nullptr;
    bool matched = false;
    if (chooseRoute(request, false, site, matched) != eRoute::regular)
        return true;
    return !site->answerNeedsBody(request);
}

bool sHTTPSecServerConnection::keepsAlive(const sHTTPServerRequest& request, const sHTTPWebSite& site) const
{
    const bool http10 = request.majorVersion() == 1 && request.minorVersion() == 0;
    return request.isKeepAlive() && !http10 && requestCount + 1 < site.maxRequestsPerConnection() &&
           getRunTime().getTicks() <= site.connectionTimeout().getTicks();
}

ereturnvalue sHTTPSecServerConnection::dispatch(sHTTPServerRequest& request, bool tooLarge)
{
    try {
        if (!reusedResponse)
            reusedResponse = std::make_unique<sHTTPServerResponse>();
    } catch (...) {
        return rvMemAlloc;
    }
    // Set again by the answer to a whole request that was the client's last.
    clientEnds = false;
    const ereturnvalue result = answer(request, tooLarge, *reusedResponse);
    // What the answer holds, the file it sent among it, goes now rather than
    // with the next request.
    reusedResponse->restart();
    return result;
}

ereturnvalue sHTTPSecServerConnection::answer(sHTTPServerRequest& request, bool tooLarge,
                                              sHTTPServerResponse& response)
{
    try {
        // Every answer to HEAD, error pages included, keeps its Content-Length
        // and leaves the body out.
        response.setHeadOnly(request.method() == httpMethodHead);
        sHTTPExtraHeaders extra;
        sHTTPWebSite* site = nullptr;
        bool matched = false;
        const eRoute route = chooseRoute(request, tooLarge, site, matched);
        if (route == eRoute::dropUnknownHost) {
            sXPSystemLog::instance()->log(logInfo, "Request Error: No Host Found", "");
            return rvAbandon;
        }
        if (matched)
            response.setErrorPageStyle(site->serverEmulation());

        std::int32_t bodyBytes = 0;
        switch (route) {
        case eRoute::regular:
            return dispatchRegular(request, *site, response, bodyBytes);
        case eRoute::tooManyConnections:
        case eRoute::bodyMemoryFull:
            refuse(response, httpStatusServiceUnavailable);
            extra[hdrRetryAfter] = retryAfterSeconds;
            break;
        case eRoute::tooLarge:
        case eRoute::badHost:
            refuse(response, httpStatusBadRequest);
            break;
        case eRoute::unknownHost:
        case eRoute::lockedOut:
        case eRoute::dropUnknownHost:
            refuse(response, httpStatusForbidden);
            break;
        }
        const ereturnvalue built = site->sendError(response, &extra);
        return built == rvOK ? sendAndLog(request, *site, response, bodyBytes) : built;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPSecServerConnection::dispatchRegular(sHTTPServerRequest& request, sHTTPWebSite& site,
                                                       sHTTPServerResponse& response, std::int32_t& bodyBytes)
{
    idleTimeout = site.connectionIdleTimeout();
    // An answer given before the body closes the connection: the body is never read.
    const bool close = !keepsAlive(request, site) || request.state() != rvOK;
    clientEnds = close && request.state() == rvOK && request.asksToClose();
    const int limit = site.maxRequestsPerResourcePerIP();
    // The client's running requests per path are counted for that limit alone:
    // without one, the path is left out and the count takes no lock.
    const std::string_view path = limit > 0 ? std::string_view(request.url().path) : std::string_view();
    // Finishes the request in the statistics however this ends, a throw included.
    sHTTPRequestStatsGuard counted(*sHTTPServerStats::instance(), peer.text, path);

    ereturnvalue result;
    if (limit > 0 && counted.count() > limit) {
        refuse(response, httpStatusServiceUnavailable);
        sHTTPExtraHeaders extra;
        extra[hdrRetryAfter] = retryAfterSeconds;
        result = site.sendError(response, &extra);
    } else {
        response.setForceClose(close);
        result = site.handleRequest(request, response);
    }
    if (result != rvOK) {
        counted.finish(0, statusIsError(response.status()));
        return result;
    }
    result = sendAndLog(request, site, response, bodyBytes);
    counted.finish(bodyBytes, statusIsError(response.status()));
    return result;
}

ereturnvalue sHTTPSecServerConnection::sendAndLog(sHTTPServerRequest& request, sHTTPWebSite& site,
                                                  sHTTPServerResponse& response, std::int32_t& bodyBytes)
{
    // A failed send is logged too, with the body length that was to be sent.
    const ereturnvalue result = sendResponse(response, bodyBytes);
    request.stampFinished();
    site.logRequest(request, response, bodyBytes, getId(), requestCount + 1);
    return result;
}
