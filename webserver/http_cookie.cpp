/*
 * Turns a cookie into Set-Cookie text and reads cookies back from header text. parse takes the
 * first part as name and value and later parts as attributes, while parseCookieHeader cuts the
 * header at its semicolons first and hands parse one pair at a time. A cookie is accepted on
 * reading as soon as it has a name.
 */
#include "webserver/http_cookie.h"

#include "foundation/string_utils.h"

#include <string_view>

namespace {

// Any of these would end the header line and let the rest of the text
// become headers of its own.
bool breaksHeaderLine(std::string_view text)
{
    // The length is given because a plain literal would end before its NUL, and a NUL in a field
    // would go unnoticed.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

void sHTTPCookie::clear()
{
    name.clear();
    value.clear();
    expiry.clear();
    domain.clear();
    path.clear();
    secure = false;
}

ereturnvalue sHTTPCookie::isValid() const
{
    return name.empty() ? rvUnknownFormat : rvOK;
}

ereturnvalue sHTTPCookie::toSetCookieValue(std::string& text) const
{
    text.clear();
    if (breaksHeaderLine(name) || breaksHeaderLine(value) || breaksHeaderLine(domain) || breaksHeaderLine(path))
        return rvUnknownFormat;

    // A copy, since the method is const and an empty value overrides whatever expiry was set.
    sXPDateTime expires = expiry;
    text = name;
    text += '=';
    if (value.empty()) {
        // An empty value asks the client to drop the cookie.
        text += "deleted";
        expires.setNow();
        expires.addHours(sXPTimeSpanHours(-1));
    } else {
        text += value;
    }
    if (!domain.empty()) {
        text += "; domain=";
        text += domain;
    }
    if (!expires.isBlank()) {
        std::string date;
        expires.toHttpText(date);
        text += "; expires=";
        text += date;
    }
    if (!path.empty()) {
        text += "; path=";
        text += path;
    }
    if (secure)
        text += "; secure";
    // A cookie without a name has still written text, such as "=7", so callers must go by the
    // result.
    return isValid();
}

ereturnvalue sHTTPCookie::parse(const std::string& text)
{
    clear();
    std::vector<std::string> parts;
    strSplit(";", text, parts, true, false, 0);
    std::string key;
    std::string partValue;
    // "id=7; Path=/a; Secure" gives name id, value 7, path /a and secure on; attributes with other
    // names are ignored.
    for (size_t i = 0; i < parts.size(); ++i) {
        strSplitFirst(parts[i], key, partValue, "=");
        strTrimBoth(key);
        strTrimBoth(partValue);
        if (i == 0) {
            name = key;
            value = partValue;
        } else if (strCompareNoCase(key, "expires") == 0) {
            expiry.parse(partValue);
        } else if (strCompareNoCase(key, "path") == 0) {
            path = partValue;
        } else if (strCompareNoCase(key, "domain") == 0) {
            domain = partValue;
        } else if (strCompareNoCase(key, "secure") == 0) {
            secure = true;
        }
    }
    return isValid();
}

// Attribute names mean nothing here: "a=1; path=/x" gives two cookies, a and path. Repeated names
// are all kept, in header order.
void parseCookieHeader(std::vector<sHTTPCookie>& cookies, const std::string& headerValue)
{
    cookies.clear();
    std::vector<std::string> parts;
    strSplit(";", headerValue, parts, true, true, 0);
    for (auto& part : parts) {
        strTrimBoth(part);
        sHTTPCookie cookie;
        if (cookie.parse(part) == rvOK)
            cookies.push_back(std::move(cookie));
    }
}
