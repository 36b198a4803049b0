#pragma once

#include "webserver/http_message.h"
#include "webserver/http_status_table.h"

#include <cstdint>
#include <string>
#include <string_view>

class sXPDateTime;

// An HTTP/1.x response: a status, headers and a body. The server builds every
// response with one of the builders below and the connection writes it with
// writeHead; it can also be read with feed, like a request.
//
// The builders own the framing: Content-Length is always the count of the body
// that goes out (also when program output names one of its own), and a response
// that answers a HEAD request (setHeadOnly) keeps the Content-Length its body
// would have had but drops the body itself.
class sHTTPResponse : public sHTTPMessage {
public:
    sHTTPResponse();

    void clear() override;
    void restart() override;
    // A response that ended with the input, or asked for close, gets Connection
    // "close"; then Proxy-Connection goes.
    ereturnvalue finalizeHeaders() override;
    // "HTTP/x.y code reason": rvUnknownFormat unless three words, rvNotSupported
    // for another version; a code outside the table is kept with status 0.
    ereturnvalue parseStartLine(const sXPByteBuffer& buffer) override;
    // Without Content-Length or chunked framing the body runs until close.
    ereturnvalue startBody() override;
    bool noBodyByStatus() const override;
    // "HTTP/major.minor code reason", the reason from the table.
    void buildStartLine() override;
    // Status and its code text; rvOK. Every builder sets its status through here.
    virtual ereturnvalue setStatus(ehttpstatus status);
    // Body := the short error page of the status, with Content-Length and
    // Content-Type "text/html". The administrator address is not used here.
    virtual ereturnvalue makeErrorPage(std::string_view server, int port, std::string_view serverAdmin);

    // Code text := text; status := the index of its number (0 when not in the table).
    ereturnvalue parseStatusCode(std::string_view text);
    ereturnvalue setReason(std::string_view text);

    // Builders. Each starts from clear() and returns the message state, rvOK unless
    // the program output is refused (rvTypeUnknown). Bodies are moved in, not copied.

    // 200 with the whole of body (its block is taken over). With parseOutput the
    // body is program output whose head is merged (parseProgramOutput). When body
    // holds no block, the response has none: its Content-Length is bodySize when it
    // answers HEAD, else 0. The port is not used.
    ereturnvalue makeResponse(sXPByteBuffer& body, std::string_view contentType, std::string_view server,
                              int port, bool close, int64_t bodySize, const sXPDateTime& lastModified,
                              bool parseOutput, bool noCache, const sHTTPExtraHeaders* extra);
    // 206 with Content-Range "bytes first-last/total" and Content-Length
    // last - first + 1; body's block, when it has one, is taken over.
    ereturnvalue makePartialResponse(sXPByteBuffer& body, std::string_view contentType,
                                     std::string_view server, int port, bool close, int64_t first,
                                     int64_t last, int64_t total, const sXPDateTime& lastModified,
                                     bool noCache, const sHTTPExtraHeaders* extra);
    // The status alone, with the error page (makeErrorPage) where the status allows
    // a body. An empty Server text writes no Server header.
    ereturnvalue makeSimpleResponse(ehttpstatus status, std::string_view server, int port, bool close,
                                    const sHTTPExtraHeaders* extra, std::string_view serverAdmin);
    // Merges the head of a program's output into this response and takes the rest
    // over as the body. rvTypeUnknown for output without Content-Type and without a
    // non-empty Location, or with a Status code outside the table.
    ereturnvalue parseProgramOutput(sXPByteBuffer& output);

    // Set for a response that answers a HEAD request; kept by clear().
    void setHeadOnly(bool flag) { headOnly_ = flag; }
    bool headOnly() const { return headOnly_; }

    ehttpstatus status() const { return status_; }
    const std::string& codeText() const { return codeText_; }
    const std::string& reasonText() const { return reasonText_; }

protected:
    // Content-Length := the body's size, Content-Type := "text/html".
    void finishHtmlPage();

private:
    // Steps every builder starts with: clear, state OK, HTTP/1.1, status, Date.
    void beginBuild(ehttpstatus status);
    // Date copies, Last-Modified, Content-Type, Server and Connection.
    void addEntityHeaders(std::string_view contentType, std::string_view server, bool close,
                          const sXPDateTime& lastModified, bool noCache);
    void setContentLength(int64_t length);
    ereturnvalue endBuild(const sHTTPExtraHeaders* extra);

    ehttpstatus status_ = httpStatusUnknown;
    std::string codeText_;
    std::string reasonText_;
    bool headOnly_ = false;
};
