/*
 * Turns the first line of a request into version, method and target, and rules on how its body may
 * be framed. parseStartLine splits the line and fills the fields through setMethod and setTarget;
 * startBody relies on headers_ being filled already, because checkFraming counts them. Two paths
 * write the line back: buildStartLine from the texts as received, appendRequestLine from the
 * parsed URL.
 */
#include "webserver/http_request.h"

#include "foundation/string_utils.h"

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strCompareNoCase(a, b) == 0;
}

// "HTTP/" (any case), a digit, '.', a digit: a version the site can refuse with
// 505 when it is not 1.0 or 1.1.
bool isVersionText(std::string_view text) {
    // The size test comes first, so indexes 5 to 7 exist. "HTTP/2.0" passes, while "HTTP/10.1" has
    // nine characters and does not.
    return text.size() == 8 && strCompareNoCaseN(text, "HTTP/", 5) == 0 && isDigit(text[5]) &&
           text[6] == '.' && isDigit(text[7]);
}

}  // namespace

ehttpmethod methodIndex(std::string_view text) {
    // The loop stops short of both ends of the table, so a request that literally sends "Unknown"
    // or "_Extension" matches nothing.
    for (int m = httpMethodOptions; m <= httpMethodConnect; ++m)
        if (equalNoCase(httpMethodNames[m], text)) return static_cast<ehttpmethod>(m);
    return httpMethodUnknown;
}

std::string_view methodName(ehttpmethod method) {
    const auto i = static_cast<size_t>(method);
    // A negative value becomes a huge size_t, so one comparison covers both ends of the table.
    return i < httpMethodNames.size() ? httpMethodNames[i] : httpMethodNames[0];
}

sHTTPRequest::sHTTPRequest() = default;

void sHTTPRequest::clear() {
    sHTTPMessage::clear();
    method_ = httpMethodUnknown;
    methodText_.clear();
    target_.clear();
    url_.clear();
    host_.clear();
    port_ = -1;
}

ereturnvalue sHTTPRequest::setMethod(std::string_view text) {
    methodText_.assign(text);
    method_ = methodIndex(text);
    return method_ == httpMethodUnknown ? rvNotSupported : rvOK;
}

ereturnvalue sHTTPRequest::setTarget(std::string_view text, bool unescapePath) {
    target_.assign(text);
    const ereturnvalue r = url_.parse(target_, unescapePath);
    // Other kinds of target leave host_ and port_ untouched; their empty and -1 come from clear().
    if (url_.kind == urlKindSchemeAndHost) {
        host_ = url_.host;
        port_ = url_.port();
    }
    return r;
}

bool sHTTPRequest::unescapeTargetPath() const { return true; }

ereturnvalue sHTTPRequest::parseStartLine(const sXPByteBuffer&) {
    std::string_view parts[3];
    // The parts are views into startLine_, which must stay unchanged until the method and target
    // are copied.
    if (strSplitViews(" ", startLine_, parts, true) != 3) return rvUnknownFormat;
    // A well-formed version other than 1.0 and 1.1 is kept for the site's 505.
    if (parseHttpVersion(parts[2]) != rvOK) {
        if (!isVersionText(parts[2])) return rvNotSupported;
        majorVersion_ = parts[2][5] - '0';
        minorVersion_ = parts[2][7] - '0';
    }
    // The version is already stored here, and an unknown method returns before the target is
    // parsed.
    const ereturnvalue r = setMethod(parts[0]);
    if (r != rvOK) return r;
    return setTarget(parts[1], unescapeTargetPath());
}

ereturnvalue sHTTPRequest::checkFraming() const {
    const std::string& encodingName = canonicalHeaderNameOf(hdrTransferEncoding);
    const size_t encodings = headers_.count(encodingName);
    if (encodings == 0) return rvOK;
    // Two framings, or one that is not plain chunked, are read differently by
    // different parsers: such a request is refused rather than guessed at.
    if (encodings > 1 || headers_.count(canonicalHeaderNameOf(hdrContentLength)) > 0)
        return rvUnknownFormat;
    // Exactly one line is left at this point, so first() has a value to dereference. "gzip,
    // chunked" is refused, as the whole value is compared.
    return equalNoCase(*headers_.first(encodingName), "chunked") ? rvOK : rvUnknownFormat;
}

ereturnvalue sHTTPRequest::startBody() {
    const ereturnvalue r = checkFraming();
    if (r != rvOK) return r;
    return detectBodyFraming(false);
}

void sHTTPRequest::buildStartLine() {
    startLine_ = methodText_;
    startLine_ += ' ';
    startLine_ += target_;
    startLine_ += ' ';
    formatHttpVersion(startLine_);
}

void sHTTPRequest::requestLineText(std::string& out, int maxLength) const {
    out.clear();
    appendRequestLine(out, maxLength);
}

void sHTTPRequest::appendRequestLine(std::string& out, int maxLength) const {
    out += methodText_;
    out += ' ';
    const size_t urlStart = out.size();
    url_.appendText(out, urlTextFull, false);
    // The limit counts the URL alone, from urlStart, because out may already hold text. With
    // maxLength 10 a URL of 25 characters keeps its first 10, and the version still follows.
    if (maxLength > 0 && out.size() - urlStart > static_cast<size_t>(maxLength))
        out.resize(urlStart + static_cast<size_t>(maxLength));
    out += ' ';
    formatHttpVersion(out);
}

void sHTTPRequest::describe(std::string& out, int maxLength) const {
    if (rawStartLine_.empty()) {
        out += "Invalid Request";
        return;
    }
    appendRequestLine(out, maxLength);
}
