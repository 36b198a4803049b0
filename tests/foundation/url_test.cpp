/*
 * Covers sXPUrl in its three roles, as parser, as writer of URL text and as resolver of relative
 * URLs, along with the free functions for schemes, host names and IP addresses. parse splits a
 * text into public fields and sets kind, and toString and appendText put text together from those
 * fields. A URL filled in by hand needs classify for its kind and isEmpty cleared before it can be
 * written. check guards this: content without a kind is refused.
 */
#include "foundation/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Url, NewUrlIsEmpty) {
    sXPUrl url;
    EXPECT_TRUE(url.isEmpty);
    EXPECT_EQ(url.kind, urlKindNotParsed);
    EXPECT_EQ(url.portNumber, -1);
    // Valid although nothing was parsed, because isEmpty is set; the same kind with isEmpty
    // cleared fails in UncheckedUrlWritesNothing.
    EXPECT_EQ(url.check(), rvOK);
    std::string out = "x";
    EXPECT_EQ(url.toString(out, urlTextFull, false), rvOK);
    EXPECT_EQ(out, "");
}

// In the first row the "URL:" prefix is dropped and the blank ends the URL, so the fragment is
// just "f". The fragment is cut off before the query and the query before the parameters:
// "/a?b#c?d" has the fragment "c?d", and "/a;p?q;r" the query "q;r".
TEST(Url, SplitsIntoParts) {
    struct Case {
        std::string text;
        std::string scheme, host, portText;
        // Stays -1 when the port is missing or is the scheme's default: ":80" on http is kept in
        // portText alone, while ":81" is stored here too.
        int32_t port;  // the field
        // The file name is what follows the last slash of the decoded path, so "%2F" counts:
        // "/a%20b%2Fc" yields "c". A path without a slash, such as "x.htm", has none.
        std::string path, fileName, params, query, fragment;
        eurlkind kind;
    } cases[] = {
        {"URL:http://host:8080/a/b.htm;p?q=1#f x", "http", "host", "8080", 8080, "/a/b.htm",
         "b.htm", "p", "q=1", "f", urlKindSchemeAndHost},
        {"/a/b?x=1", "", "", "", -1, "/a/b", "b", "", "x=1", "", urlKindNeither},
        {"a:b", "a", "", "", -1, "b", "", "", "", "", urlKindSchemeOnly},
        {"http://h:80/", "http", "h", "80", -1, "/", "", "", "", "", urlKindSchemeAndHost},
        {"http://h:81/", "http", "h", "81", 81, "/", "", "", "", "", urlKindSchemeAndHost},
        {"http://h:/x", "http", "h", "", -1, "/x", "x", "", "", "", urlKindSchemeAndHost},
        {"ftp://h:21/x", "ftp", "h:21", "", -1, "/x", "x", "", "", "", urlKindSchemeAndHost},
        {"/a:b", "", "", "", -1, "/a:b", "a:b", "", "", "", urlKindNeither},
        {"news:comp.x", "news", "", "", -1, "comp.x", "", "", "", "", urlKindSchemeOnly},
        {"/dir/", "", "", "", -1, "/dir/", "", "", "", "", urlKindNeither},
        {"x.htm", "", "", "", -1, "x.htm", "", "", "", "", urlKindNeither},
        {"/a?b#c?d", "", "", "", -1, "/a", "a", "", "b", "c?d", urlKindNeither},
        {"/a;p?q;r", "", "", "", -1, "/a", "a", "p", "q;r", "", urlKindNeither},
        {"//other/y", "", "other", "", -1, "/y", "y", "", "", "", urlKindHostOnly},
        {"http://h", "http", "h", "", -1, "", "", "", "", "", urlKindSchemeAndHost},
        {"  /lead", "", "", "", -1, "/lead", "lead", "", "", "", urlKindNeither},
        {":x", "", "", "", -1, ":x", "", "", "", "", urlKindNeither},  // no scheme before ':'
        {"/a%20b%2Fc", "", "", "", -1, "/a b/c", "c", "", "", "", urlKindNeither},
    };
    sXPUrl reused;  // parsed case after case: nothing of the one before may stay
    for (const auto& c : cases) {
        sXPUrl fresh;
        for (sXPUrl* url : {&fresh, &reused}) {
            EXPECT_EQ(url->parse(c.text, true), rvOK) << c.text;
            EXPECT_FALSE(url->isEmpty) << c.text;
            EXPECT_EQ(url->schemeText, c.scheme) << c.text;
            EXPECT_EQ(url->host, c.host) << c.text;
            EXPECT_EQ(url->portText, c.portText) << c.text;
            EXPECT_EQ(url->portNumber, c.port) << c.text;
            EXPECT_EQ(url->path, c.path) << c.text;
            EXPECT_EQ(url->fileName, c.fileName) << c.text;
            EXPECT_EQ(url->params, c.params) << c.text;
            EXPECT_EQ(url->query, c.query) << c.text;
            EXPECT_EQ(url->fragment, c.fragment) << c.text;
            EXPECT_EQ(url->kind, c.kind) << c.text;
        }
    }
    EXPECT_EQ(sXPUrl("news:comp.x").scheme, urlSchemeNews);
    // port() falls back on the scheme's default when the field is -1, and the scheme is matched
    // without regard to case. Without a scheme, as in the next check, -1 remains.
    EXPECT_EQ(sXPUrl("HTTPS://h/").port(), 443);
    EXPECT_EQ(sXPUrl("/x").port(), -1);
}

TEST(Url, BlankTextIsEmpty) {
    for (const char* text : {"", "   ", "\t\r\n"}) {
        sXPUrl url(text);
        EXPECT_TRUE(url.isEmpty);
        // Tells a blank text that was parsed from a new object, whose kind is urlKindNotParsed.
        // Both are empty and write "".
        EXPECT_EQ(url.kind, urlKindNeither);
        std::string out = "x";
        EXPECT_EQ(url.toString(out, urlTextFull, true), rvOK);
        EXPECT_EQ(out, "");
    }
}

// The text is built from the parts, so it can differ from the input: a default port is left out
// and an empty path after a host becomes "/". The modes leave out what precedes the path, the
// fragment, or both. Escaping restores %20 in the path, which parse had decoded.
TEST(Url, WritesText) {
    struct Case {
        std::string text;
        int mode;
        bool escape;
        std::string out;
    } cases[] = {
        {"http://h:80/", urlTextFull, false, "http://h/"},
        {"http://h:81/a;p?q#f", urlTextFull, false, "http://h:81/a;p?q#f"},
        {"http://h:81/a;p?q#f", urlTextNoFragment, false, "http://h:81/a;p?q"},
        {"http://h:81/a;p?q#f", urlTextFromPath, false, "/a;p?q#f"},
        {"http://h:81/a;p?q#f", urlTextFromPathNoFragment, false, "/a;p?q"},
        {"http://h", urlTextFull, false, "http://h/"},
        {"/a%20b?x y", urlTextFull, true, "/a%20b?x"},  // the URL ends at the blank
        {"/a%20b?c d", urlTextFull, false, "/a b?c"},
        {"/a%20b?q%20", urlTextFull, true, "/a%20b?q%20"},  // the query is never escaped
        {"mailto:a@b", urlTextFull, false, "mailto:a@b"},
    };
    for (const auto& c : cases) {
        sXPUrl url(c.text);
        std::string out = "old";
        EXPECT_EQ(url.toString(out, c.mode, c.escape), rvOK) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(Url, UncheckedUrlWritesNothing) {
    sXPUrl url;
    // Filling the text directly skips parse, so kind is still urlKindNotParsed when isEmpty is
    // cleared.
    url.rawText = "/x";
    url.isEmpty = false;
    EXPECT_EQ(url.check(), rvDataError);
    std::string out = "keep";
    EXPECT_EQ(url.appendText(out, urlTextFull, false), rvDataError);
    // A refused append leaves the caller's text as it was.
    EXPECT_EQ(out, "keep");
    sXPUrl result("http://h/");
    EXPECT_EQ(result.resolve(url, sXPUrl("/y")), rvInvalidInput);
    // A failed resolve empties the result, so the host "h" from before cannot pass for an answer.
    EXPECT_TRUE(result.isEmpty);
    EXPECT_EQ(result.host, "");
}

TEST(Url, BuiltFromParts) {
    sXPUrl url;
    url.host = "example.org";
    url.path = "dir/f.htm";
    // Has to follow the filling of the fields, since it derives the kind from them: a host without
    // a scheme gives urlKindHostOnly.
    url.classify();
    EXPECT_EQ(url.kind, urlKindHostOnly);
    url.isEmpty = false;
    EXPECT_EQ(url.rebuildText(urlTextFull, false), rvOK);
    // The path was given without a leading slash; one is put between host and path.
    EXPECT_EQ(url.rawText, "//example.org/dir/f.htm");
}

// A relative path replaces the last segment of the base path, and dot segments are then removed:
// "../d.htm" makes /a/b/../d.htm, which becomes /a/d.htm. A lone query or fragment keeps the whole
// base path, a host keeps just the scheme, and a scheme of its own leaves nothing of the base.
TEST(Url, Resolves) {
    const sXPUrl base("http://h/a/b/c.wlw");
    struct Case {
        std::string relative;
        std::string out;
    } cases[] = {
        {"d.htm", "http://h/a/b/d.htm"},
        {"../d.htm", "http://h/a/d.htm"},
        {"/x", "http://h/x"},
        {"?q", "http://h/a/b/c.wlw?q"},
        {"//other/y", "http://other/y"},
        {"//other:81/y", "http://other:81/y"},
        {"#frag", "http://h/a/b/c.wlw#frag"},
        {"ftp://f/z", "ftp://f/z"},
        {"", "http://h/a/b/c.wlw"},
        {"./e/../f", "http://h/a/b/f"},
    };
    for (const auto& c : cases) {
        sXPUrl url;
        EXPECT_EQ(url.resolve(base, sXPUrl(c.relative)), rvOK) << c.relative;
        std::string out;
        url.toString(out, urlTextFull, false);
        EXPECT_EQ(out, c.out) << c.relative;
        if (!c.relative.empty()) {
            EXPECT_EQ(url.rawText, c.out) << c.relative;
        }
    }

    // Shows how much of the base survives: an empty relative URL keeps parameters and query, "q"
    // loses both, and ";z" replaces the parameters and loses the query. The port stays throughout.
    const sXPUrl withPort("http://h:8000/p;x?y");
    sXPUrl url;
    url.resolve(withPort, sXPUrl(""));
    EXPECT_EQ(url.rawText, "http://h:8000/p;x?y");
    url.resolve(withPort, sXPUrl("q"));
    EXPECT_EQ(url.rawText, "http://h:8000/q");
    url.resolve(withPort, sXPUrl(";z"));
    EXPECT_EQ(url.rawText, "http://h:8000/p;z");
    // The result may be the base itself.
    url.resolve(url, sXPUrl("r"));
    // "/p;z" was the base and the target at once, so resolve must not clear its result before it
    // has read the base.
    EXPECT_EQ(url.rawText, "http://h:8000/r");
    // With an empty base the relative URL is the answer as it stands.
    url.resolve(sXPUrl(), sXPUrl("/only"));
    EXPECT_EQ(url.path, "/only");
}

TEST(Url, SchemeTable) {
    EXPECT_EQ(urlSchemeIndex("HtTp"), urlSchemeHttp);
    EXPECT_EQ(urlSchemeIndex("rwhois"), urlSchemeRwhois);
    EXPECT_EQ(urlSchemeIndex(""), urlSchemeUnknown);
    EXPECT_EQ(urlSchemeIndex("unknownx"), urlSchemeUnknown);
    EXPECT_EQ(urlSchemeName(urlSchemeMailto), "mailto");
    EXPECT_EQ(urlDefaultPort(urlSchemeShttp), 8080);
    EXPECT_EQ(urlDefaultPort(urlSchemeFile), -1);
    // A value outside the enumeration must give -1, as a scheme without a default port does.
    EXPECT_EQ(urlDefaultPort(static_cast<eurlscheme>(99)), -1);
}

// A valid name has at least two non-empty labels joined by dots, made of letters, digits and
// hyphens, with no hyphen in front. "a.b." fails on the empty label after its last dot. A port may
// follow.
TEST(Url, NetLocations) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"ab.cd", true},    {"10.0.0.1:80", true}, {"a-b.c", true}, {"nodot", false},
        {"a..b", false},    {"-a.b", false},       {"a.b.", false}, {"", false},
        {"a_b.c", false},   {"a.-b", false},       {"a b.c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidNetLocation(c.text), c.valid) << c.text;
}

// Four decimal numbers up to 255 are expected. Leading zeros are dropped and do not mean octal:
// "010" becomes 10, not 8. rvOK reports a changed text and rvNotModified one already in normal
// form; the output is filled in both cases and cleared on failure. A number may have nine
// characters at most, zeros included.
TEST(Url, NormalisesIpAddresses) {
    struct Case {
        const char* text;
        ereturnvalue rv;
        const char* canonical;
    } cases[] = {
        {"192.168.001.010", rvOK, "192.168.1.10"},
        {"192.168.1.10", rvNotModified, "192.168.1.10"},
        {"0.0.0.0", rvNotModified, "0.0.0.0"},
        {"1.2.3", rvUnknownFormat, ""},
        {"1.2.3.256", rvUnknownFormat, ""},
        {"1..2.3", rvUnknownFormat, ""},
        {"1.2.3.4.", rvUnknownFormat, ""},
        {"1.2.-3.4", rvUnknownFormat, ""},
        {"1.2.3.0000000001", rvUnknownFormat, ""},  // ten characters
        {"1.2.3.000000001", rvOK, "1.2.3.1"},
    };
    for (const auto& c : cases) {
        std::string canonical = "old";
        EXPECT_EQ(normaliseIpAddress(c.text, canonical), c.rv) << c.text;
        EXPECT_EQ(canonical, c.canonical) << c.text;
    }
}

}  // namespace
