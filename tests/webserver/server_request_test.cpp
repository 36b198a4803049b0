/*
 * Feeds HTTP request heads as text into sHTTPServerRequest and checks what comes out of them: byte
 * range, credentials, host, logged headers and times. feedHead is the common entry; it builds a
 * complete head in a buffer and hands it to feed, and the tests read fields only after that
 * returned rvOK. The table tests make a new request for each case, so no case sees values of the
 * one before. The last two tests work on a used request, to tell what clear keeps from what
 * restart also resets.
 */
#include "webserver/server_request.h"

#include "foundation/base64.h"
#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string base64(const std::string& text) {
    sXPBase64Codec codec;
    sXPByteBuffer bytes;
    bytes.appendString(text);
    codec.encode(bytes);
    return codec.text();
}

// Feeds a GET of / with the given header lines (each ended by CR LF).
ereturnvalue feedHead(sHTTPServerRequest& request, const std::string& headerLines,
                      const std::string& requestLine = "GET / HTTP/1.1") {
    sXPByteBuffer buffer;
    // The last CR LF is the blank line that ends the head. With no header lines it follows the
    // request line directly, which is still a complete head.
    buffer.appendString(requestLine + "\r\n" + headerLines + "\r\n");
    return request.feed(buffer, false);
}

TEST(ServerRequest, Ranges) {
    struct Case {
        std::string header;
        bool hasRange;
        // -1 stands for a bound the header does not give: "500-" has no end, and "-500" has no
        // start, so its 500 lands in rangeEnd although it means the last 500 bytes.
        int64_t start, end;
    } cases[] = {
        {"Range: bytes=0-99", true, 0, 99},
        {"Range: bytes=500-", true, 500, -1},
        {"Range: bytes=-500", true, -1, 500},
        {"Range: BYTES=1-2", true, 1, 2},
        {"Range: bytes=0-99,200-299", true, 0, -1},  // the second text is not all digits
        {"Range: bytes=-", false, -1, -1},
        {"Range: bytes=a-b", false, -1, -1},
        {"Range: items=1-2", false, -1, -1},
        {"Range: bytes=5", false, -1, -1},
        {"Range: 0-5", false, -1, -1},
        // Numbers of any length saturate instead of wrapping.
        {"Range: bytes=0-99999999999", true, 0, 99999999999},
        {"Range: bytes=4294967296-", true, 4294967296, -1},
        {"Range: bytes=0-99999999999999999999999", true, 0, INT64_MAX},
        {"Range: bytes=99999999999999999999999-", true, INT64_MAX, -1},
        {"", false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        sHTTPServerRequest request;
        // An empty header must add no line at all; a lone CR LF here would end the head early and
        // leave a second blank line behind it.
        ASSERT_EQ(feedHead(request, c.header.empty() ? "" : c.header + "\r\n"), rvOK);
        EXPECT_EQ(request.hasRange, c.hasRange);
        EXPECT_EQ(request.rangeStart, c.start);
        EXPECT_EQ(request.rangeEnd, c.end);
    }
}

// The scheme word is matched without regard to case and may be followed by a tab. The decoded text
// is split at its first colon, so "alice:se:cret" gives user alice and password se:cret. Without a
// colon, without a value or under another scheme both fields stay empty, yet the head is still
// accepted.
TEST(ServerRequest, Credentials) {
    struct Case {
        std::string value;
        std::string user, password;
    } cases[] = {
        {"Basic " + base64("alice:se:cret"), "alice", "se:cret"},
        {"bAsIc\t" + base64("bob:pw"), "bob", "pw"},
        {"Basic " + base64("nocolon"), "", ""},
        {"Basic", "", ""},
        {"Digest " + base64("carol:pw"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        sHTTPServerRequest request;
        ASSERT_EQ(feedHead(request, "Authorization: " + c.value + "\r\n"), rvOK);
        EXPECT_EQ(request.authorization, c.value);
        EXPECT_EQ(request.user, c.user);
        EXPECT_EQ(request.password, c.password);
    }
}

TEST(ServerRequest, HostAndLoggedHeaders) {
    struct Case {
        std::string headers;
        std::string hostName;
        int32_t hostPort;
    } cases[] = {
        {"Host: www.example.org:8080\r\n", "www.example.org", 8080},
        {"Host: www.example.org:\r\n", "www.example.org", 80},
        {"Host: www.example.org\r\n", "www.example.org", 80},
        {"", "", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        sHTTPServerRequest request;
        ASSERT_EQ(feedHead(request, c.headers), rvOK);
        EXPECT_EQ(request.hostName, c.hostName);
        EXPECT_EQ(request.hostPort, c.hostPort);
    }

    // 3000 characters exceed both limits, so the stored copies are cut: 256 for Referer and
    // User-Agent, 1024 for Cookie. The cut is no error, and feed still returns rvOK.
    const std::string longText(3000, 'r');
    sHTTPServerRequest request;
    ASSERT_EQ(feedHead(request, "Referer: " + longText + "\r\nUser-Agent: " + longText + "\r\nCookie: " +
                                    longText + "\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"),
              rvOK);
    EXPECT_EQ(request.referer, longText.substr(0, 256));
    EXPECT_EQ(request.userAgent, longText.substr(0, 256));
    EXPECT_EQ(request.cookie, longText.substr(0, 1024));
    EXPECT_EQ(request.ifModifiedSince.year, 1994);
    EXPECT_EQ(request.ifModifiedSince.second, 37);
}

TEST(ServerRequest, KeepsWhatThePlainRequestDrops) {
    sHTTPServerRequest request;
    ASSERT_EQ(feedHead(request, "Connection: Keep-Alive\r\nProxy-Connection: x\r\nKeep-Alive: 300\r\n",
                       "GET /a%20b/c%2Fd?q=1 HTTP/1.1"),
              rvOK);
    EXPECT_TRUE(request.isKeepAlive());
    EXPECT_NE(request.findHeader(hdrProxyConnection), nullptr);
    EXPECT_EQ(request.headers().count("Keep-Alive"), 1u);
    EXPECT_EQ(request.url().path, "/a%20b/c%2Fd");  // still encoded
}

// Feeding and judging are separate steps: feed takes all these request lines with rvOK, and
// validate then turns down version 1.2 and a target that names a host, whether in full or after a
// double slash.
TEST(ServerRequest, Validate) {
    struct Case {
        std::string requestLine;
        ereturnvalue rv;
    } cases[] = {
        {"GET /index.html HTTP/1.1", rvOK},
        {"GET /x?y HTTP/1.0", rvOK},
        {"GET / HTTP/1.2", rvNotSupported},
        {"GET http://example.org/ HTTP/1.1", rvInvalidInput},
        {"GET //example.org/ HTTP/1.1", rvInvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestLine);
        sHTTPServerRequest request;
        ASSERT_EQ(feedHead(request, "", c.requestLine), rvOK);
        EXPECT_EQ(request.validate(), c.rv);
    }
    sHTTPServerRequest neverParsed;
    EXPECT_EQ(neverParsed.validate(), rvInvalidInput);
}

// Name and value are compared without regard to case, but the value must match as a whole: a
// longer word that begins with 100-continue does not count.
TEST(ServerRequest, ExpectContinue) {
    struct Case {
        std::string headers;
        bool expects;
    } cases[] = {
        {"Expect: 100-continue\r\n", true},
        {"expect: 100-Continue\r\n", true},
        {"Expect: 100-continue-ish\r\n", false},
        {"Expect: 200-ok\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        sHTTPServerRequest request;
        ASSERT_EQ(feedHead(request, c.headers), rvOK);
        EXPECT_EQ(request.expectsContinue(), c.expects);
    }
}

TEST(ServerRequest, DurationForLog) {
    sHTTPServerRequest request;
    // Starts at 99 so that a zero can only come from durationForLog writing it, not from an
    // untouched variable.
    sXPTimeSpanMillis span(99);
    request.durationForLog(span);
    EXPECT_EQ(span.count, 0);
    request.receivedTime = sXPFileTime(1000 * ticksPerMillisecond);
    request.durationForLog(span);
    EXPECT_EQ(span.count, 0);  // never finished
    request.finishedTime = sXPFileTime(1250 * ticksPerMillisecond);
    request.durationForLog(span);
    EXPECT_EQ(span.count, 250);
    request.stampReceived();
    EXPECT_FALSE(request.receivedTime.isZero());
}

TEST(ServerRequest, UsedAgainCarriesNothingOver) {
    sHTTPServerRequest request;
    request.clientAddress = "127.0.0.1";
    request.clientPort = 4000;
    ASSERT_EQ(feedHead(request, "Authorization: Basic " + base64("alice:pw") +
                                    "\r\nRange: bytes=1-2\r\nHost: a:81\r\nCookie: c=1\r\n"),
              rvOK);
    // Makes sure the first head left something behind, or the checks after clear would prove
    // nothing.
    ASSERT_EQ(request.user, "alice");
    request.clear();
    ASSERT_EQ(feedHead(request, "Host: b\r\n"), rvOK);
    EXPECT_EQ(request.user, "");
    EXPECT_EQ(request.password, "");
    EXPECT_EQ(request.authorization, "");
    EXPECT_FALSE(request.hasRange);
    EXPECT_EQ(request.rangeStart, -1);
    EXPECT_EQ(request.cookie, "");
    EXPECT_EQ(request.hostName, "b");
    // The first head set 81; "Host: b" names no port, so the default has to be back.
    EXPECT_EQ(request.hostPort, 80);
    // What the connection told it stays.
    EXPECT_EQ(request.clientAddress, "127.0.0.1");
    EXPECT_EQ(request.clientPort, 4000);
}

// Where clear keeps the client's address and port, restart drops them too, along with the local
// endpoint, the byte count, the body limit and both time stamps.
TEST(ServerRequest, RestartForgetsTheConnectionAndTheTimesToo) {
    sHTTPServerRequest request;
    request.clientAddress = "127.0.0.1";
    request.clientPort = 4000;
    request.localAddress = "127.0.0.2";
    request.localPort = 80;
    request.bytesReceived = 99;
    request.setMaxBodySize(10);
    ASSERT_EQ(feedHead(request, "Host: a:81\r\nUser-Agent: u\r\n", "GET /x?y HTTP/1.0"), rvOK);
    request.stampReceived();
    request.stampFinished();
    request.restart();

    // Comparing with a new object keeps those defaults out of the test: if one changes, restart
    // has to follow it and these lines stay as they are.
    const sHTTPServerRequest fresh;
    EXPECT_EQ(request.state(), fresh.state());
    EXPECT_EQ(request.majorVersion(), fresh.majorVersion());
    EXPECT_EQ(request.minorVersion(), fresh.minorVersion());
    EXPECT_EQ(request.maxBodySize(), fresh.maxBodySize());
    EXPECT_EQ(request.method(), fresh.method());
    EXPECT_EQ(request.target(), "");
    EXPECT_EQ(request.url().path, "");
    EXPECT_TRUE(request.headers().empty());
    EXPECT_EQ(request.clientAddress, "");
    EXPECT_EQ(request.clientPort, 0);
    EXPECT_EQ(request.localAddress, "");
    EXPECT_EQ(request.localPort, 0);
    EXPECT_EQ(request.bytesReceived, 0);
    EXPECT_EQ(request.userAgent, "");
    EXPECT_EQ(request.hostName, "");
    EXPECT_EQ(request.hostPort, 80);
    EXPECT_TRUE(request.receivedTime.isZero());
    EXPECT_TRUE(request.finishedTime.isZero());
}

}  // namespace
