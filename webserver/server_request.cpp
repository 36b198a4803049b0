#include "webserver/server_request.h"

#include "foundation/string_utils.h"
#include "webserver/http_basic_credentials.h"

#include <cstdint>

namespace {

constexpr size_t maxRefererBytes = 256;
constexpr size_t maxUserAgentBytes = 256;
constexpr size_t maxCookieBytes = 1024;

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strCompareNoCase(a, b) == 0;
}

// Digits only, at least one; a number past INT64_MAX reads as INT64_MAX. -1 otherwise.
int64_t rangeNumber(std::string_view text) {
    if (text.empty()) return -1;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        const int digit = c - '0';
        n = (n > (INT64_MAX - digit) / 10) ? INT64_MAX : n * 10 + digit;
    }
    return n;
}

void assignCut(std::string& field, const std::string& value, size_t maxBytes) {
    field.assign(value, 0, maxBytes);
}

}  // namespace

sHTTPServerRequest::sHTTPServerRequest() = default;

sHTTPServerRequest::~sHTTPServerRequest() = default;

void sHTTPServerRequest::clear() {
    sHTTPRequest::clear();
    forgetHeadFields();
}

void sHTTPServerRequest::restart() {
    sHTTPRequest::restart();
    clientAddress.clear();
    clientPort = 0;
    localAddress.clear();
    localPort = 0;
    bytesReceived = 0;
    receivedTime.clear();
    finishedTime.clear();
}

void sHTTPServerRequest::forgetHeadFields() {
    referer.clear();
    userAgent.clear();
    cookie.clear();
    ifModifiedSince.clear();
    authorization.clear();
    user.clear();
    password.clear();
    hasRange = false;
    rangeStart = -1;
    rangeEnd = -1;
    hostName.clear();
    hostPort = 80;
}

ereturnvalue sHTTPServerRequest::processConnectionHeader() { return rvOK; }

bool sHTTPServerRequest::unescapeTargetPath() const { return false; }

ereturnvalue sHTTPServerRequest::finalizeHeaders() {
    if (const std::string* value = findHeader(hdrAuthorization)) readAuthorization(*value);
    if (const std::string* value = findHeader(hdrRange)) readRange(*value);
    if (const std::string* value = findHeader(hdrIfModifiedSince)) ifModifiedSince.parse(*value);
    if (const std::string* value = findHeader(hdrReferer)) assignCut(referer, *value, maxRefererBytes);
    if (const std::string* value = findHeader(hdrUserAgent))
        assignCut(userAgent, *value, maxUserAgentBytes);
    if (const std::string* value = findHeader(hdrCookie)) assignCut(cookie, *value, maxCookieBytes);
    if (const std::string* value = findHeader(hdrHost)) readHost(*value);
    return rvOK;
}

void sHTTPServerRequest::readAuthorization(const std::string& value) {
    authorization = value;
    std::string scheme, encoded;
    strSplitFirst(value, scheme, encoded, "");
    if (!equalNoCase(scheme, "Basic")) return;
    sHTTPBasicCredentials credentials;
    if (!credentials.parse(encoded)) return;
    user = std::move(credentials.user);
    password = std::move(credentials.password);
}

void sHTTPServerRequest::readRange(const std::string& value) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos) return;
    const std::string_view text(value);
    if (!equalNoCase(text.substr(0, equals), "bytes")) return;
    const std::string_view spec = text.substr(equals + 1);
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return;
    rangeStart = rangeNumber(spec.substr(0, dash));
    rangeEnd = rangeNumber(spec.substr(dash + 1));
    hasRange = rangeStart != -1 || rangeEnd != -1;
}

void sHTTPServerRequest::readHost(const std::string& value) {
    const size_t colon = value.find(':');
    hostName.assign(value, 0, colon);
    if (colon != std::string::npos && colon + 1 < value.size())
        hostPort = strToInt(std::string_view(value).substr(colon + 1));
}

ereturnvalue sHTTPServerRequest::validate() const {
    const ereturnvalue r = checkVersion();
    if (r != rvOK) return r;
    return url_.kind == urlKindNeither ? rvOK : rvInvalidInput;
}

bool sHTTPServerRequest::expectsContinue() const {
    const std::string* value = findHeader(hdrExpect);
    return value && equalNoCase(*value, "100-continue");
}

void sHTTPServerRequest::durationForLog(sXPTimeSpanMillis& span) const {
    if (receivedTime.isZero() || finishedTime.isZero()) {
        span.count = 0;
        return;
    }
    span = finishedTime.difference(receivedTime);
}
