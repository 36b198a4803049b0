#pragma once

#include "foundation/result_codes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Which of scheme and host a URL holds.
enum eurlkind {
    urlKindNotParsed = 0,
    urlKindSchemeAndHost = 1,
    urlKindSchemeOnly = 2,
    urlKindHostOnly = 3,
    urlKindNeither = 4,  // also every empty URL
};

// Index into the scheme table.
enum eurlscheme {
    urlSchemeUnknown = 0,
    urlSchemeHttp = 1,
    urlSchemeShttp = 2,
    urlSchemeHttps = 3,
    urlSchemeFile = 4,
    urlSchemeFtp = 5,
    urlSchemeGopher = 6,
    urlSchemeMailto = 7,
    urlSchemeNews = 8,
    urlSchemeTelnet = 9,
    urlSchemeWais = 10,
    urlSchemeWhois = 11,
    urlSchemeRwhois = 12,
};

// How much of a URL appendText writes.
enum eurltextmode {
    urlTextFull = 0,
    urlTextNoFragment = 1,
    urlTextFromPath = 2,
    urlTextFromPathNoFragment = 3,
};

// A URL or URL reference cut into its parts (RFC 1738 parts, RFC 1808
// resolution). The parts are open: a user that builds a URL from parts sets them
// and calls classify (and rebuildText for the raw text).
class sXPUrl {
public:
    sXPUrl() = default;
    // Parses text with the path percent-decoded.
    explicit sXPUrl(std::string_view text);
    sXPUrl(const sXPUrl&) = default;
    sXPUrl& operator=(const sXPUrl&) = default;
    virtual ~sXPUrl() = default;

    void clear();
    // Clears, keeps text as the raw text and cuts it into parts. Always rvOK.
    ereturnvalue parse(std::string_view text, bool unescapePath);
    void split(bool unescapePath);
    void analyse();
    void classify();
    // rvOK unless the URL holds a raw text that was never analysed (rvDataError).
    ereturnvalue check() const;

    // The port, or the scheme's default port when none was given.
    int32_t port() const;
    bool isDefaultPort() const;
    bool pathIsAbsolute() const;
    bool pathEndsWithSlash() const;

    ereturnvalue toString(std::string& out, int mode, bool escape) const;
    ereturnvalue appendText(std::string& out, int mode, bool escape) const;
    ereturnvalue rebuildText(int mode, bool escape);
    // This URL := relative resolved against base. rvInvalidInput (and a cleared
    // URL) when either fails check.
    ereturnvalue resolve(const sXPUrl& base, const sXPUrl& relative);

    std::string rawText;
    bool isEmpty = true;
    eurlkind kind = urlKindNotParsed;
    eurlscheme scheme = urlSchemeUnknown;
    std::string schemeText;
    // For schemes other than http, shttp and https: the whole authority.
    std::string host;
    std::string portText;
    // -1 when none was given or it equals the scheme's default port.
    int32_t portNumber = -1;
    std::string path;
    std::string fileName;
    std::string params;
    std::string query;
    std::string fragment;
};

eurlscheme urlSchemeIndex(std::string_view schemeText);
// The table name of a scheme index 0-12; "unknown" for anything else.
std::string_view urlSchemeName(eurlscheme scheme);
int32_t urlDefaultPort(eurlscheme scheme);

// A host name or address with an optional port: letters, digits and single
// '-', '.', ':' between them, with at least one '.'.
bool isValidNetLocation(std::string_view text);

// canonical := the dotted IPv4 address in plain decimal. rvOK; rvNotModified
// when text was already canonical; rvUnknownFormat (canonical empty) otherwise.
ereturnvalue normaliseIpAddress(std::string_view text, std::string& canonical);
