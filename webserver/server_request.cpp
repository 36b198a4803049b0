/*
 * Turns the headers of a request head into the typed fields that the server works with.
 * finalizeHeaders looks up each header and hands it to its reader; an absent or unusable one does
 * not fail the request but leaves defaults or, for the host, sets hostInvalid. forgetHeadFields
 * supplies those defaults, so it has to run before the object takes another head. restart resets
 * the connection's addresses, ports, byte count and times.
 */
#include "webserver/server_request.h"

#include "foundation/string_utils.h"
#include "webserver/http_basic_credentials.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace {

// Longer values are cut to these lengths in the request's own fields; the stored headers are not
// changed.
constexpr size_t maxRefererBytes = 256;
constexpr size_t maxUserAgentBytes = 256;
constexpr size_t maxCookieBytes = 1024;

// The length test keeps a mere prefix, such as "byte" for "bytes", from matching.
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
        // The test comes before the multiplication, so nothing overflows. With n at
        // 922337203685477580 a 7 still fits and gives exactly INT64_MAX, while an 8 is held at
        // INT64_MAX. The loop goes on after that, so a later non-digit still gives -1.
        n = (n > (INT64_MAX - digit) / 10) ? INT64_MAX : n * 10 + digit;
    }
    return n;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Letters, digits, '-', '.' and '_' (a DNS name or a dotted address), or an
// address in brackets: nothing that a proxy could read as another host.
bool isPlainHostName(std::string_view name) {
    // "[::1]" passes; inside the brackets only hex digits, ':' and '.' are accepted, so a zone
    // name after '%' is refused.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        for (char c : name.substr(1, name.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// Empty (the default port) or up to 65535 in digits only.
bool isPortText(std::string_view port) {
    // Five digits are at most 99999, which fits an int, and the loop leaves digits only. Together
    // with the test for empty, this means std::stoi cannot throw.
    if (port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return port.empty() || std::stoi(std::string(port)) <= 65535;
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

// finalizeHeaders sets only fields whose header is present, so without this reset a reused object
// would carry over the user or cookie of the request before. A range bound of -1 means not given,
// and 80 is the port when Host names none.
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
    hostInvalid = false;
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
    // More than one Host header makes the host invalid even if the first is well formed. This must
    // follow readHost, which overwrites hostInvalid.
    hostInvalid = hostInvalid || headers_.count(canonicalHeaderNameOf(hdrHost)) > 1;
    return rvOK;
}

void sHTTPServerRequest::readAuthorization(const std::string& value) {
    // The raw value is kept for any scheme. The user and password change only when Basic
    // credentials parse, so a failed parse leaves both as they were.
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
    // Blanks around the unit, the '=', the '-' and the numbers are no part of them.
    if (!equalNoCase(trimBlanks(text.substr(0, equals)), "bytes")) return;
    const std::string_view spec = text.substr(equals + 1);
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return;
    // A missing number reads as -1: "0-499" gives 0 and 499, "500-" gives 500 and -1, and "-500"
    // gives -1 and 500. With "-" alone both are -1 and hasRange stays false.
    rangeStart = rangeNumber(trimBlanks(spec.substr(0, dash)));
    rangeEnd = rangeNumber(trimBlanks(spec.substr(dash + 1)));
    hasRange = rangeStart != -1 || rangeEnd != -1;
}

void sHTTPServerRequest::readHost(const std::string& value) {
    const std::string_view text(value);
    // The port follows the last ':' outside an address in brackets.
    const size_t closing = !text.empty() && text.front() == '[' ? text.find(']') : 0;
    // For "[::1]:8080" closing is 4 and colon 5, so the name is "[::1]" and the port "8080". A '['
    // that is never closed makes the whole text the name, which isPlainHostName then refuses.
    const size_t colon = closing == std::string_view::npos ? closing : text.find(':', closing);
    const std::string_view name = text.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    hostInvalid = !isPlainHostName(name) || !isPortText(port);
    // The name is stored even when it is invalid, so hostInvalid has to be tested before the name
    // is relied on.
    hostName.assign(name);
    // With an empty port, as in "site:", or an invalid host, hostPort keeps the value it had.
    if (!port.empty() && !hostInvalid)
        hostPort = strToInt(port);
}

// The version is checked first, so its error is the one returned when the target is unacceptable
// as well.
ereturnvalue sHTTPServerRequest::validate() const {
    const ereturnvalue r = checkVersion();
    if (r != rvOK) return r;
    return url_.kind == urlKindNeither ? rvOK : rvInvalidInput;
}

bool sHTTPServerRequest::expectsContinue() const {
    const std::string* value = findHeader(hdrExpect);
    return value && equalNoCase(*value, "100-continue");
}

// An unset time at either end gives a span of 0 instead of a difference from zero, which would
// show up as a huge duration.
void sHTTPServerRequest::durationForLog(sXPTimeSpanMillis& span) const {
    if (receivedTime.isZero() || finishedTime.isZero()) {
        span.count = 0;
        return;
    }
    span = finishedTime.difference(receivedTime);
}
