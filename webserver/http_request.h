#pragma once

#include "foundation/url.h"
#include "webserver/http_message.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Request methods: an index into the method table.
enum ehttpmethod {
    httpMethodUnknown = 0,
    httpMethodOptions = 1,
    httpMethodGet = 2,
    httpMethodHead = 3,
    httpMethodPost = 4,
    httpMethodPut = 5,
    httpMethodDelete = 6,
    httpMethodTrace = 7,
    httpMethodConnect = 8,
    httpMethodExtension = 9,
};

inline constexpr std::array<std::string_view, 10> httpMethodNames{
    "Unknown", "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT", "_Extension",
};

// The method 1 to 8 whose name equals text ignoring case; httpMethodUnknown when none.
ehttpmethod methodIndex(std::string_view text);
// The table name; "Unknown" outside the table.
std::string_view methodName(ehttpmethod method);

// An HTTP/1.0 or 1.1 request as the parser reads it.
//
// A request line whose version is written as HTTP/<digits>.<digits> but is not
// 1.0 or 1.1 is still read whole (head and body), with that version kept, so
// that the site can answer it with 505; checkVersion tells it apart.
class sHTTPRequest : public sHTTPMessage {
public:
    sHTTPRequest();

    void clear() override;
    void describe(std::string& out, int maxLength) const override;
    ereturnvalue parseStartLine(const sXPByteBuffer& buffer) override;
    // A request has a body only by Content-Length or chunked framing. Chunked
    // only for exactly one Transfer-Encoding line of "chunked"; any other
    // Transfer-Encoding, or one beside a Content-Length, is refused.
    ereturnvalue startBody() override;
    void buildStartLine() override;
    // Whether the target's path is percent-decoded while the target is parsed.
    virtual bool unescapeTargetPath() const;

    // rvOK, or rvNotSupported for a method outside the table.
    ereturnvalue setMethod(std::string_view text);
    ereturnvalue setTarget(std::string_view text, bool unescapePath);
    // out := method, the URL's full text (cut to maxLength when above 0) and the version.
    void requestLineText(std::string& out, int maxLength) const;

    ehttpmethod method() const { return method_; }
    const std::string& methodText() const { return methodText_; }
    const std::string& target() const { return target_; }
    const sXPUrl& url() const { return url_; }
    // Host and port of an absolute target; empty and -1 otherwise.
    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }

protected:
    ereturnvalue checkFraming() const;
    void appendRequestLine(std::string& out, int maxLength) const;

    ehttpmethod method_ = httpMethodUnknown;
    std::string methodText_;
    std::string target_;
    sXPUrl url_;
    std::string host_;
    int32_t port_ = -1;
};
