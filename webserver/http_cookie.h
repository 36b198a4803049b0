#pragma once

#include "foundation/date_time.h"
#include "foundation/result_codes.h"

#include <string>
#include <vector>

// One cookie: formatted into a Set-Cookie header value, or read from the pairs of
// a Cookie request header. Name and value are not escaped in either direction.
class sHTTPCookie {
public:
    sHTTPCookie() = default;

    // Empties every field: no name, no expiry, secure off.
    void clear();
    // 1 when the cookie has a name, else 25.
    ereturnvalue isValid() const;
    // text := the Set-Cookie value "name=value; domain=..; expires=..; path=..; secure".
    // An empty value deletes the cookie: "deleted" with an expiry an hour ago.
    // Returns isValid(); 25 with an empty text when name, value, domain or path
    // holds CR, LF or NUL, which would end the header line.
    ereturnvalue toSetCookieValue(std::string& text) const;
    // Reads "name=value" followed by "; attribute=value" parts; returns isValid().
    ereturnvalue parse(const std::string& text);

    std::string name;
    std::string value;
    sXPDateTime expiry; // blank: no expiry
    std::string domain;
    std::string path;
    bool secure = false;
};

// cookies := one cookie for each name=value pair of a Cookie header value; pairs
// without a name are dropped.
void parseCookieHeader(std::vector<sHTTPCookie>& cookies, const std::string& headerValue);
