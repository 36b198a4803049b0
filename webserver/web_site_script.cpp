/*
 * Runs a script page inside the server and turns its output into the HTTP answer. A CGI
 * environment and request body are built first, the page then runs under the configured CGI time
 * limit, and its collected output is finished into the response. A failure leaves a status on the
 * response, from which handleRequest builds the error page.
 */
#include "webserver/web_site.h"

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "webserver/script_link.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"

#include <string>

namespace {

// The script host's answer as the status of the error page the caller builds.
void setScriptFailureStatus(sHTTPServerResponse& response, ereturnvalue result)
{
    if (result == rvNotFound)
        response.setStatus(httpStatusNotFound);
    else if (result == rvTimedOut)
        response.setStatus(httpStatusGatewayTimeout);
    else
        response.setStatus(httpStatusInternalServerError);
}

}  // namespace

ereturnvalue sHTTPWebSite::runInternalScript(const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    ereturnvalue result = rvError;
    try {
        sXPEnvironment environment;
        environment.loadProcessEnvironment();
        sXPByteBuffer body;
        sXPByteBuffer output;
        sXPFilePath folder(response.filePath());
        folder.removeLastComponent();

        result = buildCgiEnvironment(request, response, environment, body, folder, false);
        if (result == rvOK) {
            sXPTimeSpanMillis timeLimit;
            timeLimit.setTicks(sHTTPServerSettings::instance()->cgiTimeOut().getTicks());
            result = runScriptPage(response.filePath().text(), folder.text(), environment, "", body,
                                   output, timeLimit);
        }
        // rvReject goes on like rvOK, and the result of finishing the output then replaces it.
        if (result == rvOK || result == rvReject)
            result = finishProgramOutput(response, output, true);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    // Placed after the try so that thrown codes get a status too; rvTimedOut, for example, becomes
    // a gateway timeout.
    if (result != rvOK)
        setScriptFailureStatus(response, result);
    return result;
}
