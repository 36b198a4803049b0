/*
 * Feeds whole request texts to a request object and checks what it reports afterwards. Most tests
 * are tables: a fresh request reads one text through feedText, and then the result of feed is
 * compared along with the getters for method, target, version, host, port or body mode. The rest
 * cover text rebuilt from the parsed parts, what clear resets and what it keeps, the body limit,
 * and the Connection header. A refused request is queried as well, since the server still has to
 * describe it and choose an answer.
 */
#include "webserver/http_request.h"

#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer ends with this call, so unread bytes are lost and the getters used afterwards must
// not depend on it. The false tells feed that the input has not ended, so a missing body gives
// rvIncomplete.
ereturnvalue feedText(sHTTPRequest& request, const std::string& text) {
    sXPByteBuffer buffer;
    buffer.appendString(text);
    return request.feed(buffer, false);
}

// Lookup ignores case and needs the whole word, so GETX does not match GET. The table's own
// placeholder names, such as _Extension, can be produced by methodName but are not accepted from a
// client.
TEST(HttpRequest, MethodTable) {
    EXPECT_EQ(methodIndex("get"), httpMethodGet);
    EXPECT_EQ(methodIndex("CONNECT"), httpMethodConnect);
    EXPECT_EQ(methodIndex("Unknown"), httpMethodUnknown);
    EXPECT_EQ(methodIndex("_Extension"), httpMethodUnknown);
    EXPECT_EQ(methodIndex("PATCH"), httpMethodUnknown);
    EXPECT_EQ(methodIndex("GETX"), httpMethodUnknown);
    EXPECT_EQ(methodName(httpMethodPost), "POST");
    EXPECT_EQ(methodName(httpMethodExtension), "_Extension");
}

TEST(HttpRequest, RequestLines) {
    struct Case {
        std::string line;
        // The two results are separate: HTTP/1.2 is read completely with rvOK, and only
        // checkVersion objects. PATCH is the reverse, with a good version and a refused method.
        ereturnvalue rv;       // of feed
        ereturnvalue version;  // checkVersion afterwards
        ehttpmethod method;
        // The target is kept as sent, while the path is decoded and has no query: "/a%20b?q=1"
        // gives "/a b". When the version is malformed, not even the method text is stored; for an
        // unknown method the text is kept and the target stays empty.
        std::string methodText, target, path, host;
        // Host and port come from an absolute target only. Each case also sends "Host: h", yet
        // host() stays empty and port() stays -1 for "/"; an http target without a port gives 80.
        int32_t port;
    } cases[] = {
        {"GET / HTTP/1.1", rvOK, rvOK, httpMethodGet, "GET", "/", "/", "", -1},
        {"get / http/1.1", rvOK, rvOK, httpMethodGet, "get", "/", "/", "", -1},
        {"POST  /a%20b?q=1 HTTP/1.0", rvOK, rvOK, httpMethodPost, "POST", "/a%20b?q=1", "/a b", "",
         -1},
        {"GET http://example.org/x HTTP/1.1", rvOK, rvOK, httpMethodGet, "GET",
         "http://example.org/x", "/x", "example.org", 80},
        {"GET https://example.org:8443/ HTTP/1.1", rvOK, rvOK, httpMethodGet, "GET",
         "https://example.org:8443/", "/", "example.org", 8443},
        // Well-formed other versions are read whole, for the site's 505.
        {"GET / HTTP/1.2", rvOK, rvNotSupported, httpMethodGet, "GET", "/", "/", "", -1},
        {"GET / HTTP/2.0", rvOK, rvNotSupported, httpMethodGet, "GET", "/", "/", "", -1},
        {"GET / HTTP/0.9", rvOK, rvNotSupported, httpMethodGet, "GET", "/", "/", "", -1},
        {"GET / HTTP/1.10", rvNotSupported, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
        {"GET /  HTTP/1.1", rvNotSupported, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
        {"GET /a b HTTP/1.1", rvNotSupported, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
        {"GET / HTTP/x.1", rvNotSupported, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
        {"PATCH / HTTP/1.1", rvNotSupported, rvOK, httpMethodUnknown, "PATCH", "", "", "", -1},
        {"_Extension / HTTP/1.1", rvNotSupported, rvOK, httpMethodUnknown, "_Extension", "", "", "",
         -1},
        {"GET /", rvUnknownFormat, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
        {"GET", rvUnknownFormat, rvNotSupported, httpMethodUnknown, "", "", "", "", -1},
    };
    for (const auto& c : cases) {
        sHTTPRequest request;
        EXPECT_EQ(feedText(request, c.line + "\r\nHost: h\r\n\r\n"), c.rv) << c.line;
        EXPECT_EQ(request.checkVersion(), c.version) << c.line;
        EXPECT_EQ(request.method(), c.method) << c.line;
        EXPECT_EQ(request.methodText(), c.methodText) << c.line;
        EXPECT_EQ(request.target(), c.target) << c.line;
        EXPECT_EQ(request.url().path, c.path) << c.line;
        EXPECT_EQ(request.host(), c.host) << c.line;
        EXPECT_EQ(request.port(), c.port) << c.line;
    }
}

// The server's request keeps the path encoded.
class EncodedPathRequest : public sHTTPRequest {
public:
    // The parser asks this hook while it reads the target, so the choice has to be in the class
    // before feed is called.
    bool unescapeTargetPath() const override { return false; }
};

TEST(HttpRequest, TargetPathStaysEncodedWhenAsked) {
    EncodedPathRequest request;
    // The request has no Host header although it says HTTP/1.1, and feed accepts it; requiring one
    // is not part of parsing.
    ASSERT_EQ(feedText(request, "GET /a%20b%2F HTTP/1.1\r\n\r\n"), rvOK);
    EXPECT_EQ(request.url().path, "/a%20b%2F");
}

TEST(HttpRequest, DescribeAndRequestLine) {
    sHTTPRequest request;
    std::string out = "> ";
    // The text is appended, so the "> " already in the string survives. Before a request is read
    // there is only the fixed phrase.
    request.describe(out, 0);
    EXPECT_EQ(out, "> Invalid Request");

    EXPECT_EQ(feedText(request, "GET  /a%20b/c.htm;p?q=1#frag HTTP/1.0\r\n\r\n"), rvOK);
    out.clear();
    request.describe(out, 0);
    EXPECT_EQ(out, "GET /a b/c.htm;p?q=1#frag HTTP/1.0");  // rebuilt, not the raw text
    out.clear();
    // A non-zero second argument caps the target text: "/a b/c" is six characters, so the
    // extension, parameter, query and fragment are gone while the version is still added. Zero
    // means no cap.
    request.describe(out, 6);
    EXPECT_EQ(out, "GET /a b/c HTTP/1.0");

    std::string line = "old";
    // Unlike describe, this replaces what the string held.
    request.requestLineText(line, 0);
    EXPECT_EQ(line, "GET /a b/c.htm;p?q=1#frag HTTP/1.0");

    // The start line is built for sending, so the blank in the path is encoded again as %20; a raw
    // blank there would split the line into too many words.
    request.buildStartLine();
    EXPECT_EQ(request.startLine(), "GET /a%20b/c.htm;p?q=1#frag HTTP/1.0");

    sHTTPRequest refused;
    EXPECT_EQ(feedText(refused, "BREW / HTTP/1.1\r\n\r\n"), rvNotSupported);
    out.clear();
    refused.describe(out, 0);
    EXPECT_EQ(out, "BREW  HTTP/1.1");  // the head was complete; no target was parsed
}

TEST(HttpRequest, ClearForgetsTheRequest) {
    sHTTPRequest request;
    // An absolute target with a port is used so that host and port hold real values first; with
    // "/" they would be empty and -1 even without clear.
    ASSERT_EQ(feedText(request, "GET http://h:81/x HTTP/1.1\r\n\r\n"), rvOK);
    request.clear();
    EXPECT_EQ(request.method(), httpMethodUnknown);
    EXPECT_EQ(request.methodText(), "");
    EXPECT_EQ(request.target(), "");
    EXPECT_EQ(request.host(), "");
    EXPECT_EQ(request.port(), -1);
    EXPECT_TRUE(request.url().isEmpty);
    EXPECT_TRUE(request.rawStartLine().empty());
}

// Framing is decided when the head ends. An accepted body that has not arrived gives rvIncomplete,
// while length 0 or no framing header completes the request at once. A refusal leaves the mode
// undecided, also when only the size is wrong. 4294967297 is 2^32 + 1 and would become 1 in 32
// bits, so it must be refused before any narrowing.
TEST(HttpRequest, BodyFraming) {
    struct Case {
        // Each text must be empty or end in CR LF, because the line that ends the head is added
        // directly after it.
        std::string headers;
        ereturnvalue rv;
        ehttpbodymode mode;
    } cases[] = {
        {"", rvOK, httpBodyNone},
        {"Content-Length: 0\r\n", rvOK, httpBodyContentLength},
        {"Content-Length: 3\r\nContent-Length: 3\r\n", rvIncomplete, httpBodyContentLength},
        {"Transfer-Encoding:  CHUNKED \r\n", rvIncomplete, httpBodyChunked},
        {"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Transfer-Encoding: gzip, chunked\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Transfer-Encoding: chunked, gzip\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Transfer-Encoding: xchunked\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Transfer-Encoding: identity\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", rvUnknownFormat,
         httpBodyUndecided},
        {"Transfer-Encoding: chunked\r\n chunked\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 3\r\nContent-Length: 4\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 3, 3\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: +3\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: -3\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 0x10\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length:\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 2147483648\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 4294967297\r\n", rvUnknownFormat, httpBodyUndecided},
        {"Content-Length: 67108865\r\n", rvLimitExceeded, httpBodyUndecided},
        {"Content-Length: 67108864\r\n", rvIncomplete, httpBodyContentLength},
    };
    for (const auto& c : cases) {
        sHTTPRequest request;
        EXPECT_EQ(feedText(request, "POST /f HTTP/1.1\r\nHost: h\r\n" + c.headers + "\r\n"), c.rv)
            << c.headers;
        EXPECT_EQ(request.bodyMode(), c.mode) << c.headers;
    }
}

TEST(HttpRequest, BodyLimitIsAParameter) {
    sHTTPRequest request;
    request.setMaxBodySize(131072);
    request.clear();  // the limit is configuration, not parse state
    EXPECT_EQ(request.maxBodySize(), 131072);
    // The length is one byte over the limit, so a refusal proves that the limit survived clear and
    // is in use.
    EXPECT_EQ(feedText(request, "POST / HTTP/1.1\r\nContent-Length: 131073\r\n\r\n"),
              rvLimitExceeded);
    sHTTPRequest fits;
    fits.setMaxBodySize(131072);
    EXPECT_EQ(feedText(fits, "POST / HTTP/1.1\r\nContent-Length: 131072\r\n\r\n"), rvIncomplete);
    // Zero does not forbid bodies; it brings back the default.
    fits.setMaxBodySize(0);
    EXPECT_EQ(fits.maxBodySize(), 64 * 1024 * 1024);
}

TEST(HttpRequest, ConnectionHeaderOfThePlainRequest) {
    sHTTPRequest request;
    ASSERT_EQ(feedText(request, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"), rvOK);
    EXPECT_TRUE(request.closeRequested());
    // Code that wants to know about closing must ask closeRequested or isKeepAlive, because
    // looking up the header finds nothing.
    EXPECT_EQ(request.findHeader(hdrConnection), nullptr);  // consumed by the parse
    EXPECT_FALSE(request.isKeepAlive());
}

}  // namespace
