/*
 * Turns a status into a finished answer and decides whether the connection outlives it. A status
 * goes through setStatus, which records the close decision in closeAfter_ before it hands the
 * status to the base class. The status and long-page builders read the current status back, so it
 * must be set before they run. makeErrorPage picks a builder by errorPageStyle_, and restart
 * returns that style, the file and handler choices and the close flags to their starting values.
 */
#include "webserver/server_response.h"

#include "webserver/http_error_page.h"

namespace {

bool keepsConnectionOpen(ehttpstatus status) {
    switch (status) {
    case httpStatusContinue:
    case httpStatusOK:
    case httpStatusCreated:
    case httpStatusAccepted:
    case httpStatusNonAuthoritative:
    case httpStatusNoContent:
    case httpStatusResetContent:
    case httpStatusPartialContent:
    case httpStatusMultipleChoices:
    case httpStatusFound:
    case httpStatusSeeOther:
    case httpStatusNotModified:
    case httpStatusNotFound:
    case httpStatusGone:
        return true;
    default:
        return false;
    }
}

}  // namespace

sHTTPServerResponse::sHTTPServerResponse() = default;

ereturnvalue sHTTPServerResponse::setStatus(ehttpstatus status) {
    setCloseAfter(!keepsConnectionOpen(status));
    // Tests the flag rather than the status, because force-close overrides the status: 200 alone
    // keeps the connection open, but with forceClose_ set it still gets "close" here.
    if (closeAfter_) setHeader(hdrConnection, "close");
    return sHTTPResponse::setStatus(status);
}

ereturnvalue sHTTPServerResponse::makeStatusResponse(std::string_view server, int port,
                                                     std::string_view serverAdmin,
                                                     const sHTTPExtraHeaders* extra) {
    // closeAfter_ holds what the last setStatus, setCloseAfter or setForceClose left, so a caller
    // that wants another outcome must change it before this call.
    makeSimpleResponse(status(), server, port, closeAfter_, extra, serverAdmin);
    return rvOK;
}

ereturnvalue sHTTPServerResponse::makeErrorPage(std::string_view server, int port,
                                                std::string_view serverAdmin) {
    switch (errorPageStyle_) {
    case serverEmulationApache:
        return longErrorPage(server, port, serverAdmin);
    case serverEmulationMSIIS:
        return msiisErrorPage(server, port, serverAdmin);
    default:
        return shortErrorPage(server, port, serverAdmin);
    }
}

void sHTTPServerResponse::clear() {
    sHTTPResponse::clear();
    fileBody_.clear();
}

void sHTTPServerResponse::restart() {
    sHTTPResponse::restart();
    errorPageStyle_ = serverEmulationOwn;
    filePath_.clear();
    browsedDirectory_.clear();
    mimeType_.clear();
    action_.clear();
    actionInterface_ = actionInterfaceNone;
    runThroughProgram_ = false;
    internalScript_ = false;
    closeAfter_ = false;
    forceClose_ = false;
    bytesSent_ = 0;
}

ereturnvalue sHTTPServerResponse::shortErrorPage(std::string_view server, int port,
                                                 std::string_view serverAdmin) {
    return sHTTPResponse::makeErrorPage(server, port, serverAdmin);
}

ereturnvalue sHTTPServerResponse::longErrorPage(std::string_view server, int port, std::string_view) {
    // The page is appended to the body, so text from an earlier builder would otherwise stay in
    // front of it.
    body().clear();
    appendLongErrorPage(body(), status(), server, port);
    finishHtmlPage();
    return rvOK;
}

ereturnvalue sHTTPServerResponse::msiisErrorPage(std::string_view server, int port,
                                                 std::string_view serverAdmin) {
    return shortErrorPage(server, port, serverAdmin);
}
