#include "webserver/web_site.h"

#include "webserver/server_response.h"

ereturnvalue sHTTPWebSite::sendError(sHTTPServerResponse& response, const sHTTPExtraHeaders* extraHeaders)
{
    try {
        std::lock_guard guard(lock_);
        return fillErrorResponse(response, extraHeaders);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPWebSite::fillErrorResponse(sHTTPServerResponse& response, const sHTTPExtraHeaders* extraHeaders)
{
    response.makeStatusResponse(serverHeader_, serverPort_, serverAdmin_, extraHeaders);
    return rvOK;
}
