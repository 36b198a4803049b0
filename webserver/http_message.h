#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/result_codes.h"
#include "webserver/http_chunked_body.h"
#include "webserver/http_head_scanner.h"
#include "webserver/http_header_map.h"
#include "webserver/http_header_table.h"

#include <cstdint>
#include <string>
#include <string_view>

class sXPDateTime;

// How the body of a message is framed.
enum ehttpbodymode {
    httpBodyUndecided = 0,
    httpBodyContentLength = 1,
    httpBodyChunked = 2,
    httpBodyUntilClose = 4,
    httpBodyNone = 6,
};

// The common base of requests and responses: start line, headers, body, version
// and the incremental parser.
//
// Parsing: feed the bytes received, as often as they come, with feed(). Its result:
//   rvOK             the message is complete; the bytes it used are gone from the buffer
//   rvEmpty          the head is not complete yet; nothing was removed
//   rvIncomplete     the head is done and removed, the body is still coming
//   rvLimitExceeded  too large: a head of more than httpMaxHeadBytes or
//                    httpMaxHeaderLines lines, or a body of more than the body limit
//                    (the dispatch answers 400 and closes)
//   anything else    malformed (rvUnknownFormat, rvNotSupported, ...)
// On rvLimitExceeded and on a malformed message the buffer is emptied; the message
// keeps that state. While feed gives rvEmpty or rvIncomplete, go on feeding the same
// message with the same buffer (new bytes appended): it resumes where it stopped,
// so every received byte is looked at once.
class sHTTPMessage {
public:
    sHTTPMessage();
    virtual ~sHTTPMessage() = default;
    sHTTPMessage(const sHTTPMessage&) = delete;
    sHTTPMessage& operator=(const sHTTPMessage&) = delete;

    // The parts in which requests and responses differ.
    virtual void clear();
    // Back to the state of a new message, for the next request on a connection;
    // the room that texts, headers and buffers grew stays.
    virtual void restart();
    virtual void describe(std::string& out, int maxLength) const;
    virtual ereturnvalue processConnectionHeader();
    virtual ereturnvalue finalizeHeaders();
    virtual ereturnvalue parseStartLine(const sXPByteBuffer& buffer);
    virtual ereturnvalue readBody(const sXPByteBuffer& buffer, int& position);
    virtual ereturnvalue detectBodyFraming(bool allowUntilClose);
    virtual ereturnvalue startBody();
    virtual bool noBodyByStatus() const;
    virtual void buildStartLine();

    // Version.
    ereturnvalue setVersion(int major, int minor);
    ereturnvalue checkVersion() const;
    // Sets the version from "HTTP/d.d" (prefix in any case), else 0.0; then checkVersion.
    ereturnvalue parseHttpVersion(std::string_view text);
    // Appends "HTTP/major.minor".
    void formatHttpVersion(std::string& out) const;

    // Headers.
    ereturnvalue addHeader(ehttpheader id, std::string_view value);
    ereturnvalue addHeaderByName(std::string_view name, std::string_view value);
    ereturnvalue setHeader(ehttpheader id, std::string_view value);
    ereturnvalue setHeaderByName(std::string_view name, std::string_view value);
    ereturnvalue setHeaderInt(ehttpheader id, int n);
    ereturnvalue setHeaderDate(ehttpheader id, const sXPDateTime& date);
    ereturnvalue setHeaderNow(ehttpheader id);
    ereturnvalue copyHeader(ehttpheader to, ehttpheader from);
    void addHeaders(const sHTTPExtraHeaders* extra);
    ereturnvalue getHeader(ehttpheader id, std::string& value) const;
    // The first value of the id, or null.
    const std::string* findHeader(ehttpheader id) const;
    ereturnvalue removeHeader(ehttpheader id);
    ereturnvalue removeHeaderByName(std::string name);
    ereturnvalue clearHeaders();
    // The first Connection value is "Keep-Alive" (any case), as a whole.
    bool isKeepAlive() const;
    // The client says this is its last request: "Connection: close", or
    // HTTP/1.0 without Keep-Alive.
    bool asksToClose() const;

    // Parsing and writing.
    ereturnvalue feed(sXPByteBuffer& buffer, bool inputEnded);
    ereturnvalue readFixedBody(const sXPByteBuffer& buffer, int& position);
    ereturnvalue readChunk(const sXPByteBuffer& buffer, int& position);
    ereturnvalue readChunkTrailer(const sXPByteBuffer& buffer, int& position);
    // Renders start line and headers into head (keeping its block), moves the body
    // into body. A header whose name or value holds CR, LF or NUL is left out (and
    // logged).
    ereturnvalue writeHead(sXPByteBuffer& head, sXPByteBuffer& body, int& bodyLength);

    // The largest body the parser takes; 0 or less: httpDefaultMaxBodyBytes. The
    // server passes its "TCPMaxReceiveSize". Kept by clear().
    void setMaxBodySize(int32_t bytes);
    int32_t maxBodySize() const { return maxBody_; }

    // The body as the application sees it: for a chunked body the chunks' data
    // joined, else the body as it is. rvOK, or rvUnknownFormat for a chunked body
    // that is not complete.
    ereturnvalue getDecodedBody(sXPByteBuffer& out) const;

    ereturnvalue state() const { return state_; }
    bool inputEnded() const { return inputEnded_; }
    bool closeRequested() const { return close_; }
    const std::string& startLine() const { return startLine_; }
    const std::string& rawStartLine() const { return rawStartLine_; }
    const sHTTPHeaderMap& headers() const { return headers_; }
    sXPByteBuffer& body() { return body_; }
    const sXPByteBuffer& body() const { return body_; }
    int majorVersion() const { return majorVersion_; }
    int minorVersion() const { return minorVersion_; }
    ehttpbodymode bodyMode() const { return bodyMode_; }
    int32_t contentLength() const { return contentLength_; }
    bool trailerNext() const { return trailerNext_; }

protected:
    ereturnvalue readContentLength(int32_t& length) const;
    void resetParser();

    ereturnvalue state_ = rvEmpty;
    bool inputEnded_ = false;
    bool close_ = false;
    std::string startLine_;
    std::string rawStartLine_;
    sHTTPHeaderMap headers_;
    sXPByteBuffer body_;
    int majorVersion_ = 1;
    int minorVersion_ = 1;
    ehttpbodymode bodyMode_ = httpBodyUndecided;
    int32_t contentLength_ = 0;
    bool trailerNext_ = false;

private:
    ereturnvalue takeHead(sXPByteBuffer& buffer, int& position);

    int32_t maxBody_;
    sHTTPHeadScanner headScanner_;
    sHTTPChunkedReader chunkReader_;
};
