/*
 * Builds the server's responses and reads the status line of received ones. The builders share one
 * path: beginBuild resets the message and sets status and Date, addEntityHeaders or direct calls
 * add headers, the body and its length follow, and endBuild adds the extra headers and drops the
 * body for HEAD. The length has to be set before endBuild, since it is taken from the body that
 * endBuild may clear.
 */
#include "webserver/http_response.h"

#include "foundation/date_time.h"
#include "foundation/string_utils.h"
#include "webserver/http_error_page.h"

#include <vector>

sHTTPResponse::sHTTPResponse() = default;

void sHTTPResponse::clear() {
    sHTTPMessage::clear();
    // headOnly_ is left alone here, because beginBuild calls clear() after the caller has set the
    // flag; restart() is what resets it.
    status_ = httpStatusError;
    codeText_.clear();
    reasonText_.clear();
}

void sHTTPResponse::restart() {
    sHTTPMessage::restart();
    status_ = httpStatusUnknown;
    headOnly_ = false;
}

ereturnvalue sHTTPResponse::setStatus(ehttpstatus status) {
    status_ = status;
    codeText_.assign(statusCodeText(status));
    return rvOK;
}

void sHTTPResponse::buildStartLine() {
    startLine_.clear();
    formatHttpVersion(startLine_);
    startLine_ += ' ';
    const int code = statusCode(status_);
    // Three digits, as "%03d" writes them; only the code 0 is shorter.
    startLine_ += code == 0 ? std::string_view("000") : statusCodeText(status_);
    startLine_ += ' ';
    // The reason comes from the table, so a text stored by setReason does not reach the line.
    startLine_ += statusReason(status_);
}

ereturnvalue sHTTPResponse::parseStatusCode(std::string_view text) {
    codeText_.assign(text);
    status_ = statusIndexOfCode(strToInt(text));
    return rvOK;
}

ereturnvalue sHTTPResponse::setReason(std::string_view text) {
    reasonText_.assign(text);
    return rvOK;
}

ereturnvalue sHTTPResponse::parseStartLine(const sXPByteBuffer&) {
    std::vector<std::string> parts;
    // A line such as "HTTP/1.1 200", with no reason after the code, gives two parts and is
    // refused.
    if (strSplit(" ", startLine_, parts, true, true, 3) != 3) return rvUnknownFormat;
    const ereturnvalue r = parseHttpVersion(parts[0]);
    if (r != rvOK) return r;
    parseStatusCode(parts[1]);
    return setReason(parts[2]);
}

ereturnvalue sHTTPResponse::startBody() { return detectBodyFraming(true); }

bool sHTTPResponse::noBodyByStatus() const { return statusHasNoBody(status_); }

ereturnvalue sHTTPResponse::finalizeHeaders() {
    if (inputEnded_ || close_) setHeader(hdrConnection, "close");
    sHTTPMessage::finalizeHeaders();
    return rvOK;
}

// ---- builders

void sHTTPResponse::beginBuild(ehttpstatus status) {
    // This has to come first: clear() leaves httpStatusError as the status, which setStatus then
    // replaces, and buildStartLine needs both version and status in place.
    clear();
    state_ = rvOK;
    setVersion(1, 1);
    setStatus(status);
    buildStartLine();
    setHeaderNow(hdrDate);
}

void sHTTPResponse::addEntityHeaders(std::string_view contentType, std::string_view server, bool close,
                                     const sXPDateTime& lastModified, bool noCache) {
    if (noCache) {
        // Expires takes the value of Date, so beginBuild must have set Date before this. Equal
        // dates mean the answer is stale as soon as it is sent.
        copyHeader(hdrExpires, hdrDate);
        setHeader(hdrCacheControl, "no-cache");
    }
    if (!lastModified.isBlank()) setHeaderDate(hdrLastModified, lastModified);
    if (!contentType.empty()) setHeader(hdrContentType, contentType);
    setHeader(hdrServer, server);
    if (close) setHeader(hdrConnection, "close");
}

void sHTTPResponse::setContentLength(int64_t length) {
    // A negative length is written as 0, since Content-Length has no negative form.
    setHeader(hdrContentLength, std::to_string(length < 0 ? 0 : length));
}

ereturnvalue sHTTPResponse::endBuild(const sHTTPExtraHeaders* extra) {
    // The extra headers come after the builder's own, so they are added to a head that is
    // otherwise complete.
    addHeaders(extra);
    // The length stays, so a HEAD answer tells what a GET would get.
    if (headOnly_) body_.clear();
    return state_;
}

ereturnvalue sHTTPResponse::makeResponse(sXPByteBuffer& body, std::string_view contentType,
                                         std::string_view server, int /*port*/, bool close,
                                         int64_t bodySize, const sXPDateTime& lastModified,
                                         bool parseOutput, bool noCache, const sHTTPExtraHeaders* extra) {
    beginBuild(httpStatusOK);
    body.setMarks(0, body.size());
    addEntityHeaders(contentType, server, close, lastModified, noCache);
    if (!body.isEmpty()) {
        if (parseOutput) {
            // The entity headers are already set, so the program's lines can replace them, and a
            // Location or Status line can replace the 200. The contentType argument does not count
            // as the program's own type: output without Content-Type or Location is refused even
            // when the argument is given. endBuild still runs after a refusal.
            state_ = parseProgramOutput(body);
        } else {
            body_.takeOver(body);
            setContentLength(body_.size());
        }
    } else {
        // No body to send: say so, or the client would read until the connection closes.
        setContentLength(headOnly_ ? bodySize : 0);
    }
    return endBuild(extra);
}

ereturnvalue sHTTPResponse::makePartialResponse(sXPByteBuffer& body, std::string_view contentType,
                                                std::string_view server, int /*port*/, bool close,
                                                int64_t first, int64_t last, int64_t total,
                                                const sXPDateTime& lastModified, bool noCache,
                                                const sHTTPExtraHeaders* extra) {
    beginBuild(httpStatusPartialContent);
    body.setMarks(0, body.size());
    addEntityHeaders(contentType, server, close, lastModified, noCache);
    std::string range = "bytes ";
    range += std::to_string(first);
    range += '-';
    range += std::to_string(last);
    range += '/';
    range += std::to_string(total);
    setHeader(hdrContentRange, std::move(range));
    // Both ends of the range are included: first 0, last 499 and total 1200 give "bytes
    // 0-499/1200" and a length of 500. The length comes from the range and not from the body, so a
    // body passed in must hold exactly that many bytes, while an empty one still gets the right
    // length for HEAD.
    setContentLength(last - first + 1);
    if (!body.isEmpty()) body_.takeOver(body);
    return endBuild(extra);
}

ereturnvalue sHTTPResponse::makeSimpleResponse(ehttpstatus status, std::string_view server, int port,
                                               bool close, const sHTTPExtraHeaders* extra,
                                               std::string_view serverAdmin) {
    const bool hasBody = !statusHasNoBody(status);
    beginBuild(status);
    if (!server.empty()) setHeader(hdrServer, server);
    if (close) setHeader(hdrConnection, "close");
    // A status without a body, such as 204 or 304, skips the page and with it Content-Length and
    // Content-Type.
    if (hasBody) makeErrorPage(server, port, serverAdmin);
    return endBuild(extra);
}

ereturnvalue sHTTPResponse::makeErrorPage(std::string_view server, int port, std::string_view) {
    // The page is appended, so text left in the body would end up in front of it. finishHtmlPage
    // comes last because it measures the finished page.
    body_.clear();
    appendShortErrorPage(body_, status_, server, port);
    finishHtmlPage();
    return rvOK;
}

void sHTTPResponse::finishHtmlPage() {
    setContentLength(body_.size());
    setHeader(hdrContentType, "text/html");
}
