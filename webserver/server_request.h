#pragma once

#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "foundation/time_span.h"
#include "webserver/http_request.h"

#include <cstdint>
#include <string>

// A request as the server reads it: the parsed HTTP request plus the client and
// connection it came from, the header values the site and the request log use,
// and the times the log reports.
//
// The Connection header is kept (the dispatch asks isKeepAlive of it), Proxy-
// Connection is not removed, and the target's path stays percent-encoded until
// the site maps it to a file.
class sHTTPServerRequest : public sHTTPRequest {
public:
    sHTTPServerRequest();
    ~sHTTPServerRequest() override;

    // Also forgets what the previous head gave (credentials, range, dates, Host),
    // so that a request object used again carries nothing over. The connection
    // fields stay.
    void clear() override;
    // Also forgets the connection fields and the times.
    void restart() override;
    ereturnvalue processConnectionHeader() override;
    // Reads Authorization, Range, If-Modified-Since, Referer, User-Agent, Cookie
    // and Host into their fields; a header that is absent leaves its fields. rvOK.
    ereturnvalue finalizeHeaders() override;
    bool unescapeTargetPath() const override;

    // rvOK; the version check's rvNotSupported; rvInvalidInput when the target
    // is not a bare path (it names a scheme or a host).
    ereturnvalue validate() const;
    // The head carries "Expect: 100-continue" (any case): the client waits for
    // an interim 100 before it sends the body.
    bool expectsContinue() const;

    void stampReceived() { receivedTime.setNow(); }
    void stampFinished() { finishedTime.setNow(); }
    // Finished minus received time; zero unless both are stamped.
    void durationForLog(sXPTimeSpanMillis& span) const;

    // Set by the request loop.
    std::string clientAddress;
    int32_t clientPort = 0;
    std::string localAddress;
    int32_t localPort = 0;
    int32_t bytesReceived = 0;

    // From the head (finalizeHeaders). Referer and User-Agent hold at most 256
    // bytes, Cookie at most 1024.
    std::string referer;
    std::string userAgent;
    std::string cookie;
    sXPDateTime ifModifiedSince;  // blank when absent
    std::string authorization;    // the raw value
    std::string user;             // from Basic credentials
    std::string password;
    // A byte range: -1 for a number not given. Numbers too large to hold read as
    // INT64_MAX, which lies past the end of any file.
    bool hasRange = false;
    int64_t rangeStart = -1;
    int64_t rangeEnd = -1;
    std::string hostName;  // the name part of the Host header
    int32_t hostPort = 80;
    // Two Host headers, or one that is not a plain name with an optional port
    // of digits: no site may be chosen by it (400).
    bool hostInvalid = false;

    sXPFileTime receivedTime;
    sXPFileTime finishedTime;

private:
    void readAuthorization(const std::string& value);
    void readRange(const std::string& value);
    void readHost(const std::string& value);
    void forgetHeadFields();
};
