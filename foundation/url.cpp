/*
 * Cuts a URL into parts, writes the parts back as text and resolves a relative reference against a
 * base. parse clears the object, copies the text into rawText and calls split; split goes on to
 * analyse, which derives scheme, port and file name and ends in classify, which sets kind. Writing
 * and resolving ask check first. rawText does not follow later changes to the parts until
 * rebuildText is called. The free functions look schemes up in a table and test host names and
 * IPv4 addresses.
 */
#include "foundation/url.h"

#include "foundation/string_utils.h"
#include "foundation/url_escape.h"

#include <array>

namespace {

struct SchemeEntry {
    std::string_view name;
    int32_t defaultPort;
};

// The rows must stay in the order of eurlscheme, because urlSchemeIndex casts a row number to the
// enum and the other lookups index by it. A port of -1 means the scheme has no default.
constexpr std::array<SchemeEntry, 13> schemeTable{{
    {"unknown", -1},
    {"http", 80},
    {"shttp", 8080},
    {"https", 443},
    {"file", -1},
    {"ftp", 21},
    {"gopher", 70},
    {"mailto", 25},
    {"news", 119},
    {"telnet", 23},
    {"wais", 210},
    {"whois", 43},
    {"rwhois", 4321},
}};

constexpr bool isWhite(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strCompareNoCase(a, b) == 0;
}

bool hasPortField(eurlscheme scheme) {
    return scheme == urlSchemeHttp || scheme == urlSchemeShttp || scheme == urlSchemeHttps;
}

// part := text[from, to]; empty when the range is empty. Assigned, so that a
// URL parsed again reuses the room of its parts.
void assignSlice(std::string& part, const std::string& text, int32_t from, int32_t to) {
    if (from > to) part.clear();
    else part.assign(text, static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}

}  // namespace

sXPUrl::sXPUrl(std::string_view text) { parse(text, true); }

void sXPUrl::clear() {
    rawText.clear();
    isEmpty = true;
    kind = urlKindNotParsed;
    scheme = urlSchemeUnknown;
    schemeText.clear();
    host.clear();
    portText.clear();
    portNumber = -1;
    path.clear();
    fileName.clear();
    params.clear();
    query.clear();
    fragment.clear();
}

// text must not view one of this URL's own strings, since clear empties them before text is
// copied.
ereturnvalue sXPUrl::parse(std::string_view text, bool unescapePath) {
    clear();
    rawText.assign(text);
    split(unescapePath);
    return check();
}

void sXPUrl::split(bool unescapePath) {
    kind = urlKindNotParsed;
    const std::string& raw = rawText;
    const int32_t n = static_cast<int32_t>(raw.size());
    int32_t b = 0;
    while (b < n && isWhite(raw[b])) ++b;
    if (b == n) {
        isEmpty = true;
        kind = urlKindNeither;
        return;
    }
    isEmpty = false;
    // The URL ends at the first white space after its start.
    int32_t e = b;
    while (e + 1 < n && !isWhite(raw[e + 1])) ++e;

    int32_t p = -1;
    // The fragment goes first, so that a ':', '/', '?' or ';' inside it cannot be taken for a
    // delimiter.
    if (urlFindChar(raw, b, e, p, '#', urlFindAnywhere, false)) {
        assignSlice(fragment, raw, p + 1, e);
        e = p - 1;
    }
    // This prefix must be skipped before the scheme search, which would otherwise take "URL" for
    // the scheme.
    if (e - b >= 3 && equalNoCase(std::string_view(raw).substr(b, 4), "URL:")) b += 4;
    // The search gives up at the first character a scheme cannot hold, so the colon in /a:b stays
    // in the path. A colon at the very start names no scheme.
    if (urlFindChar(raw, b, e, p, ':', urlFindSchemeChars, false) && p != b) {
        assignSlice(schemeText, raw, b, p - 1);
        b = p + 1;
    }
    // b < e keeps raw[b + 1] inside the range.
    if (b < e && raw[b] == '/' && raw[b + 1] == '/') {
        if (urlFindChar(raw, b + 2, e, p, '/', urlFindAnywhere, false)) {
            assignSlice(host, raw, b + 2, p - 1);
            b = p;
        } else {
            assignSlice(host, raw, b + 2, e);
            b = e + 1;
        }
    }
    // The query is cut before the params, so a ';' after the '?' stays in the query: a?b;c gives
    // path a and query b;c.
    if (urlFindChar(raw, b, e, p, '?', urlFindAnywhere, false)) {
        assignSlice(query, raw, p + 1, e);
        e = p - 1;
    }
    if (urlFindChar(raw, b, e, p, ';', urlFindAnywhere, false)) {
        assignSlice(params, raw, p + 1, e);
        e = p - 1;
    }
    if (b <= e) {
        assignSlice(path, raw, b, e);
        if (unescapePath) urlUnescapePath(path);  // a bad escape leaves the path as decoded so far
    }
    analyse();
}

// Derives scheme, port, file name and kind from schemeText, host and path. It can run again on its
// own result: once the port is cut off, the host has no colon left and portNumber is not touched.
void sXPUrl::analyse() {
    scheme = urlSchemeIndex(schemeText);
    if (hasPortField(scheme)) {
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            portText.assign(host, colon + 1);
            portNumber = strToInt(portText);
            // For http, ":80" and ":0" both become -1, while portText keeps what was written.
            if (portNumber <= 0 || portNumber == urlDefaultPort(scheme)) portNumber = -1;
            host.resize(colon);
        }
    }
    // Without a slash in the path there is no file name, and a path ending in a slash gives an
    // empty one.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) fileName.clear();
    else fileName.assign(path, slash + 1);
    classify();
}

void sXPUrl::classify() {
    const bool hasScheme = !schemeText.empty();
    const bool hasHost = !host.empty();
    if (hasScheme) kind = hasHost ? urlKindSchemeAndHost : urlKindSchemeOnly;
    else kind = hasHost ? urlKindHostOnly : urlKindNeither;
}

ereturnvalue sXPUrl::check() const {
    return (rawText.empty() || isEmpty || kind != urlKindNotParsed) ? rvOK : rvDataError;
}

int32_t sXPUrl::port() const { return portNumber == -1 ? urlDefaultPort(scheme) : portNumber; }

bool sXPUrl::isDefaultPort() const {
    return portNumber == -1 || portNumber == urlDefaultPort(scheme);
}

bool sXPUrl::pathIsAbsolute() const { return !path.empty() && path.front() == '/'; }

bool sXPUrl::pathEndsWithSlash() const { return !path.empty() && path.back() == '/'; }

ereturnvalue sXPUrl::toString(std::string& out, int mode, bool escape) const {
    out.clear();
    return appendText(out, mode, escape);
}

ereturnvalue sXPUrl::appendText(std::string& out, int mode, bool escape) const {
    const ereturnvalue r = check();
    // classify does not change isEmpty, so a URL built from parts must have it set to false or
    // nothing is written here.
    if (r != rvOK || isEmpty) return r;
    if (mode == urlTextFull || mode == urlTextNoFragment) {
        if (!schemeText.empty()) {
            out += schemeText;
            out += ':';
        }
        if (!host.empty()) {
            out += "//";
            out += host;
            if (!isDefaultPort()) {
                out += ':';
                out += std::to_string(portNumber);
            }
        }
    }
    if (path.empty()) {
        out += '/';
    } else {
        // The slash is added only after a host; mailto:a@b must stay as it is.
        if (!host.empty() && path.front() != '/') out += '/';
        if (escape) {
            std::string escaped;
            urlEscapePath(path, escaped);
            out += escaped;
        } else {
            out += path;
        }
    }
    if (!params.empty()) {
        out += ';';
        out += params;
    }
    if (!query.empty()) {
        out += '?';
        out += query;
    }
    if ((mode == urlTextFull || mode == urlTextFromPath) && !fragment.empty()) {
        out += '#';
        out += fragment;
    }
    return rvOK;
}

ereturnvalue sXPUrl::rebuildText(int mode, bool escape) {
    // Built in a local string, because toString clears its target before check reads rawText;
    // writing straight into rawText would make that check pass every time.
    std::string text;
    const ereturnvalue r = toString(text, mode, escape);
    rawText = std::move(text);
    return r;
}

ereturnvalue sXPUrl::resolve(const sXPUrl& baseUrl, const sXPUrl& relativeUrl) {
    // Copies, so that this URL may itself be the base or the reference.
    const sXPUrl base = baseUrl;
    const sXPUrl relative = relativeUrl;
    if (base.check() != rvOK || relative.check() != rvOK) {
        clear();
        return rvInvalidInput;
    }
    if (base.isEmpty) {
        *this = relative;
        return check();
    }
    // A reference with its own scheme stands alone and takes nothing from the base.
    if (relative.isEmpty || !relative.schemeText.empty()) {
        *this = relative.isEmpty ? base : relative;
        return check();
    }
    *this = relative;
    schemeText = base.schemeText;
    if (host.empty()) {
        host = base.host;
        portNumber = base.port();
        if (path.empty()) {
            path = base.path;
            if (params.empty()) {
                params = base.params;
                if (query.empty()) query = base.query;
            }
        } else if (path.front() != '/') {
            const size_t slash = base.path.rfind('/');
            // Replaces what follows the base's last slash: c against /a/b gives /a/c.
            if (slash != std::string::npos) path.insert(0, base.path, 0, slash + 1);
            urlRemoveDotSegments(path, '/');
        }
    }
    // A reference such as //h:81/x was parsed without a scheme and still has the port in its host;
    // with the base's http in place it is cut off now.
    analyse();
    rebuildText(urlTextFull, false);
    return check();
}

eurlscheme urlSchemeIndex(std::string_view schemeText) {
    if (schemeText.empty()) return urlSchemeUnknown;
    for (size_t i = 0; i < schemeTable.size(); ++i)
        if (equalNoCase(schemeTable[i].name, schemeText)) return static_cast<eurlscheme>(i);
    return urlSchemeUnknown;
}

std::string_view urlSchemeName(eurlscheme scheme) {
    const auto i = static_cast<size_t>(scheme);
    return i < schemeTable.size() ? schemeTable[i].name : schemeTable[0].name;
}

int32_t urlDefaultPort(eurlscheme scheme) {
    const auto i = static_cast<size_t>(scheme);
    return i < schemeTable.size() ? schemeTable[i].defaultPort : -1;
}

bool isValidNetLocation(std::string_view text) {
    if (text.empty()) return false;
    bool hasDot = false;
    bool previousAlnum = false;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isAlnum(c)) {
            previousAlnum = true;
            continue;
        }
        // A separator needs a letter or digit right before it, so a..b fails at the second dot;
        // the final return refuses a trailing one.
        if ((c != '-' && c != '.' && c != ':') || !previousAlnum) return false;
        hasDot = hasDot || c == '.';
        previousAlnum = false;
    }
    return previousAlnum && hasDot;
}

ereturnvalue normaliseIpAddress(std::string_view text, std::string& canonical) {
    // text must not view canonical, which is emptied before text is read.
    canonical.clear();
    std::string result;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        size_t end = text.find('.', start);
        if (part == 3) {
            if (end != std::string_view::npos) return rvUnknownFormat;  // a fifth part
            end = text.size();
        } else if (end == std::string_view::npos) {
            return rvUnknownFormat;
        }
        const std::string_view digits = text.substr(start, end - start);
        // Nine digits at most keep value below 1000000000, which fits an int32_t.
        if (digits.empty() || digits.size() > 9) return rvUnknownFormat;
        int32_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return rvUnknownFormat;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return rvUnknownFormat;
        if (part > 0) result += '.';
        result += std::to_string(value);
        start = end + 1;
    }
    canonical = std::move(result);
    return canonical == text ? rvNotModified : rvOK;
}
