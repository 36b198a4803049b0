#include "webserver/web_site.h"

#include "webserver/server_response.h"

// No lock: the site's Server header, port and ServerAdmin do not change while
// requests are served.
ereturnvalue sHTTPWebSite::sendError(sHTTPServerResponse& response, const sHTTPExtraHeaders* extraHeaders)
{
    try {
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
