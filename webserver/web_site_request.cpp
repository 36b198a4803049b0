#include "webserver/access_control.h"
#include "webserver/request_checks.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"
#include "webserver/web_site.h"

#include "platform/os_socket_park.h"

namespace {

std::string basicChallenge(const std::string& realm)
{
    return "Basic realm=\"" + realm + "\"";
}

// Request form, mapping and URL length, in that order; 1 when the request
// is still to be let through.
ereturnvalue checkRequestTarget(sHTTPWebSite& site, const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    ehttpstatus refusal = httpStatusUnknown;
    ereturnvalue result = checkRequestForm(request, site, refusal);
    if (result != rvOK) {
        response.setStatus(refusal);
        return result;
    }
    result = site.mapUrlToFile(request, response);
    if (result != rvOK)
        return result;
    const int32_t maxUrl = sHTTPServerSettings::instance()->maxUrlSize();
    if (maxUrl > 0 && request.target().size() > static_cast<size_t>(maxUrl)) {
        response.setStatus(httpStatusUriTooLong);
        return rvLimitExceeded;
    }
    return rvOK;
}

// The target's checks, then access; 1 lets the request through to its handler.
ereturnvalue admitRequest(sHTTPWebSite& site, sHTTPServerRequest& request, sHTTPServerResponse& response,
                          sHTTPExtraHeaders& extra)
{
    const ereturnvalue result = checkRequestTarget(site, request, response);
    return result == rvOK ? site.authorise(request, response, extra) : result;
}

ereturnvalue serveResource(sHTTPWebSite& site, sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    const ereturnvalue classified = site.classifyResource(request, response);
    if (classified != rvOK) {
        response.setStatus(classified == rvNotFound ? httpStatusNotFound : httpStatusInternalServerError);
        return classified;
    }
    // A script page or a program holds the thread a while: the connections
    // waiting parked beside this one get another.
    if (response.internalScript() || response.runThroughProgram())
        sOSSocketPark::lendWatch();
    if (response.internalScript())
        return site.runInternalScript(request, response);
    if (response.runThroughProgram())
        return site.runCgiProgram(request, response);
    return site.serveStaticFile(request, response);
}

}  // namespace

// No site lock: what the checks and the error answer read of the site does
// not change while requests are served, and the access control and the
// statistics guard their own state.
ereturnvalue sHTTPWebSite::handleRequest(sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    sHTTPExtraHeaders extra;
    try {
        ereturnvalue result = admitRequest(*this, request, response, extra);
        if (result == rvOK) {
            result = serveResource(*this, request, response);
            if (result == rvOK)
                return rvOK;
        }
        if (response.status() == httpStatusUnknown)
            return result;
        return fillErrorResponse(response, &extra);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

// Asked before the body is read, so it counts no failed login: the answer
// that follows does.
bool sHTTPWebSite::answerNeedsBody(const sHTTPServerRequest& request)
{
    try {
        sHTTPServerResponse probe;
        if (checkRequestTarget(*this, request, probe) != rvOK)
            return false;
        std::string realm;
        if (sHTTPAccessControl::instance()->check(request.clientAddress, request.user, request.password,
                                                  probe.filePath(), realm) != rvOK)
            return false;
        if (classifyResource(request, probe) != rvOK)
            return false;
        return probe.runThroughProgram() || probe.internalScript();
    } catch (...) {
        // Unsure: the body is read, as for every request before.
        return true;
    }
}

ereturnvalue sHTTPWebSite::authorise(const sHTTPServerRequest& request, sHTTPServerResponse& response,
                                     sHTTPExtraHeaders& extra)
{
    std::string realm;
    const ereturnvalue answer =
        sHTTPAccessControl::instance()->check(request.clientAddress, request.user, request.password,
                                              response.filePath(), realm);
    switch (answer) {
    case rvOK:
        return rvOK;
    case rvEmpty:
        response.setStatus(httpStatusUnauthorized);
        break;
    case rvUnauthorized: {
        response.setStatus(httpStatusUnauthorized);
        const sHTTPServerSettings* settings = sHTTPServerSettings::instance();
        sHTTPServerStats::instance()->authFailed(request.clientAddress, settings->lockOutFailureCount(),
                                                 settings->lockOutInterval());
        break;
    }
    case rvReject:
    case rvNotFound:
        response.setStatus(httpStatusForbidden);
        break;
    default:
        response.setStatus(httpStatusInternalServerError);
        break;
    }
    if (response.status() == httpStatusUnauthorized && !realm.empty())
        extra[hdrWWWAuthenticate] = basicChallenge(realm);
    return answer;
}
