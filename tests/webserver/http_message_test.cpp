/*
 * Covers an HTTP message from received bytes to written head: header names and their ids, the
 * sorted header map, body framing, and the lenient reader for program output. feed() takes bytes
 * out of a receive buffer, stores the headers and collects the body, and its result tells whether
 * the message is complete. writeHead() goes the other way and needs a complete state and a start
 * line before it produces anything. Names are stored in one canonical spelling, which the lookups
 * and the expected output order rely on.
 */
#include "webserver/http_message.h"

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "foundation/system_log.h"
#include "webserver/http_head_scanner.h"
#include "webserver/http_header_map.h"
#include "webserver/http_header_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// A message that reads like a response: any start line, a body until the input ends.
class UntilCloseMessage : public sHTTPMessage {
public:
    // Passing true lets a message with neither a length nor chunked coding take everything up to
    // the end of input as its body.
    ereturnvalue startBody() override { return detectBodyFraming(true); }
    // Lets the writeHead() tests reach the complete state without feeding any input.
    void setStateForTest(ereturnvalue s) { state_ = s; }
    void setStartLineForTest(std::string line) { startLine_ = std::move(line); }
};

std::string headText(const sXPByteBuffer& head) { return std::string(head.view()); }

// Lookup by name ignores case but needs the whole name, so "Hos" does not match Host. Unlisted
// names give hdrUnknown.
TEST(HttpHeaderTable, NamesAndIds) {
    EXPECT_EQ(headerName(hdrContentMD5), "Content-MD5");
    EXPECT_EQ(headerName(hdrWWWAuthenticate), "WWW-Authenticate");
    EXPECT_EQ(headerName(hdrCookie), "Cookie");
    EXPECT_EQ(headerIdOfName("content-length"), hdrContentLength);
    EXPECT_EQ(headerIdOfName("TE"), hdrTE);
    EXPECT_EQ(headerIdOfName("SET-COOKIE"), hdrSetCookie);
    EXPECT_EQ(headerIdOfName("Unknown"), hdrUnknown);
    EXPECT_EQ(headerIdOfName("X-Whatever"), hdrUnknown);
    EXPECT_EQ(headerIdOfName("Hos"), hdrUnknown);
    // Every table name maps back to its own id.
    for (int id = 1; id < httpHeaderCount; ++id)
        EXPECT_EQ(headerIdOfName(headerName(static_cast<ehttpheader>(id))), id);
}

// A letter is upper case at the start and after any non-letter, including '_' and digits, so "x1y"
// becomes "X1Y"; other letters become lower case. ETag and WWW-Authenticate are exceptions. The
// result can differ from the table spelling: Content-MD5 turns into "Content-Md5" and TE into
// "Te".
TEST(HttpHeaderMap, CanonicalNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"content-TYPE", "Content-Type"}, {"x-my_flag", "X-My_Flag"},
        {"te", "Te"},                     {"www-authenticate", "WWW-Authenticate"},
        {"ETAG", "ETag"},                 {"content-md5", "Content-Md5"},
        {"x1y", "X1Y"},                   {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        canonicalHeaderName(name);
        EXPECT_EQ(name, c.out);
    }
    EXPECT_EQ(canonicalHeaderNameOf(hdrTE), "Te");
    EXPECT_EQ(canonicalHeaderNameOf(hdrETag), "ETag");
}

// Iteration goes by canonical name, and equal names keep the order in which they were added, so c1
// stays before c2 although other headers were added between them.
TEST(HttpHeaderMap, OrderAndValues) {
    sHTTPHeaderMap map;
    map.add("date", "d");
    map.add("ETAG", "e");
    map.add("Cache-control", "c1");
    map.add("CONTENT-length", "5");
    map.add("cache-control", "c2");
    map.add("connection", "close");
    std::string order;
    for (const auto& [name, value] : map) order += name + "=" + value + ";";
    EXPECT_EQ(order,
              "Cache-Control=c1;Cache-Control=c2;Connection=close;Content-Length=5;Date=d;ETag=e;");
    EXPECT_EQ(*map.first("Cache-Control"), "c1");
    // Replacing removes every entry of that name, so the two Cache-Control values become one.
    map.replace("CACHE-CONTROL", "only");
    EXPECT_EQ(map.count("Cache-Control"), 1u);
    EXPECT_EQ(*map.first("Cache-Control"), "only");
    // The result is the number of entries removed. Looking up a missing name gives a null pointer,
    // so callers must test it before reading the value.
    EXPECT_EQ(map.remove("Date"), 1u);
    EXPECT_EQ(map.first("Date"), nullptr);
}

TEST(HttpHeaderMap, EntriesUsedAgainHoldOnlyTheirNewText) {
    sHTTPHeaderMap map;
    const std::string longValue(300, 'v');  // too large to be kept for reuse
    // Later rounds run on a map that has already been filled and cleared, which is when leftover
    // text from a reused entry would show.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        map.add("x-long", longValue);
        map.add("user-agent", "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0");
        map.add("accept", "text/html");
        map.add("host", "a");
        map.remove("Accept");
        map.add("Accept", "*/*");
        // The new value is longer than the "a" it replaces, while the Accept entry above goes from
        // longer to shorter text. Both directions must leave exactly the new value.
        map.replace("HOST", "www.example.test:8080");
        std::string order;
        // Values over 32 characters are shortened to keep the expected string readable; the
        // 21-character host stays whole. The two long values are compared in full below.
        for (const auto& [name, value] : map) order += name + "=" + (value.size() > 32 ? "..." : value) + ";";
        EXPECT_EQ(order, "Accept=*/*;Host=www.example.test:8080;User-Agent=...;X-Long=...;");
        EXPECT_EQ(*map.first("User-Agent"),
                  "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0");
        EXPECT_EQ(*map.first("X-Long"), longValue);
        map.clear();
        EXPECT_TRUE(map.empty());
        map.add("b", "2");
        map.add("a", "1");
        EXPECT_EQ(map.size(), 2u);
        EXPECT_EQ(map.begin()->first + map.begin()->second, "A1");
        map.clear();
    }
}

// Source and target are the same entry here, so the old text must not be dropped before it has
// been read. A short and a 300-character value are both tried, since large texts are not kept for
// reuse.
TEST(HttpMessage, SettingAHeaderToItsOwnValueKeepsIt) {
    for (const std::string& value : {std::string("short"), std::string(300, 'x')}) {
        sHTTPMessage m;
        m.setHeader(hdrServer, value);
        EXPECT_EQ(m.copyHeader(hdrServer, hdrServer), rvOK);
        m.setHeader(hdrServer, *m.findHeader(hdrServer));
        ASSERT_NE(m.findHeader(hdrServer), nullptr);
        EXPECT_EQ(*m.findHeader(hdrServer), value);
        EXPECT_EQ(m.headers().count("Server"), 1u);
    }
}

// After feed() takes all the input, the buffer has size 0 in both cases. What differs is whether
// it still holds its memory block: a 10-byte body leaves it for the next read, a 102400-byte body
// does not.
TEST(HttpMessage, FeedKeepsTheReceiveBlockUnlessALargeBodyGrewIt) {
    struct Case {
        int bodyBytes;
        bool blockKept;
    };
    for (const Case c : {Case{10, true}, Case{100 * 1024, false}}) {
        SCOPED_TRACE(c.bodyBytes);
        UntilCloseMessage m;
        sXPByteBuffer in;
        in.appendString("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.bodyBytes) + "\r\n\r\n" +
                        std::string(static_cast<size_t>(c.bodyBytes), 'b'));
        EXPECT_EQ(m.feed(in, false), rvOK);
        EXPECT_EQ(in.size(), 0);
        // isEmpty() tells whether a block is held, not whether bytes are left, which is why it can
        // be false while size() is 0.
        EXPECT_EQ(!in.isEmpty(), c.blockKept);
        EXPECT_EQ(m.body().size(), c.bodyBytes);
    }
}

TEST(HttpMessage, HeaderOperations) {
    sHTTPMessage m;
    std::string value;
    EXPECT_EQ(m.getHeader(hdrHost, value), rvNotFound);
    m.addHeader(hdrSetCookie, "a=1");
    m.addHeader(hdrSetCookie, "b=2");
    EXPECT_EQ(m.headers().count("Set-Cookie"), 2u);
    // Setting collapses all entries of the name into one, unlike adding, which kept both cookies
    // above.
    m.setHeader(hdrSetCookie, "c=3");
    EXPECT_EQ(m.headers().count("Set-Cookie"), 1u);
    // The number is written as given, with no range check, even for a length.
    m.setHeaderInt(hdrContentLength, -12);
    EXPECT_EQ(m.getHeader(hdrContentLength, value), rvOK);
    EXPECT_EQ(value, "-12");
    m.addHeader(hdrTE, "trailers");
    EXPECT_EQ(m.headers().count("Te"), 1u);  // stored and found under its canonical name
    EXPECT_EQ(m.getHeader(hdrTE, value), rvOK);

    // The target comes first and the source second. A missing source is reported as rvNotFound.
    EXPECT_EQ(m.copyHeader(hdrExpires, hdrDate), rvNotFound);
    m.setHeaderByName("date", "today");
    EXPECT_EQ(m.copyHeader(hdrExpires, hdrDate), rvOK);
    EXPECT_EQ(*m.findHeader(hdrExpires), "today");

    sHTTPExtraHeaders extra{{hdrRetryAfter, "2"}, {hdrContentLength, "7"}};
    m.addHeaders(&extra);
    // A null list is accepted and adds nothing, so callers without extra headers need no test of
    // their own.
    m.addHeaders(nullptr);
    EXPECT_EQ(m.headers().count("Content-Length"), 2u);  // added beside, not in place
    EXPECT_EQ(*m.findHeader(hdrRetryAfter), "2");

    EXPECT_EQ(m.removeHeader(hdrRetryAfter), rvOK);
    // Removing an absent header reports rvEmpty, whereas reading or copying one reports
    // rvNotFound.
    EXPECT_EQ(m.removeHeader(hdrRetryAfter), rvEmpty);
    EXPECT_EQ(m.removeHeaderByName("SET-cookie"), rvOK);
    EXPECT_EQ(m.clearHeaders(), rvOK);
    EXPECT_TRUE(m.headers().empty());

    sXPDateTime date;
    date.year = 2009;
    date.month = 3;
    date.day = 14;
    date.hour = 15;
    date.minute = 9;
    date.second = 26;
    // The weekday is set by hand because normalise() is not called on this date; 6 prints as
    // "Sat".
    date.dayOfWeek = 6;
    m.setHeaderDate(hdrLastModified, date);
    EXPECT_EQ(*m.findHeader(hdrLastModified), "Sat, 14 Mar 2009 15:09:26 GMT");
    m.setHeaderNow(hdrDate);
    sXPDateTime now;
    EXPECT_EQ(now.parse(*m.findHeader(hdrDate)), rvOK) << *m.findHeader(hdrDate);
    EXPECT_GE(now.year, 2024);

    m.addHeader(hdrConnection, "keep-alive");
    EXPECT_TRUE(m.isKeepAlive());
    // A list does not count as keep-alive even when it contains that token.
    m.setHeader(hdrConnection, "Keep-Alive, TE");
    EXPECT_FALSE(m.isKeepAlive());
}

// A well-formed but unsupported version is still stored, so "HTTP/1.2" leaves 1 and 2 along with
// rvNotSupported. Malformed text leaves 0 and 0, and "HTTP/1.10" counts as malformed.
TEST(HttpMessage, Version) {
    sHTTPMessage m;
    EXPECT_EQ(m.majorVersion(), 1);
    EXPECT_EQ(m.minorVersion(), 1);
    struct Case {
        const char* text;
        int major, minor;
        ereturnvalue rv;
    } cases[] = {
        {"HTTP/1.1", 1, 1, rvOK},      {"http/1.0", 1, 0, rvOK},   {"HTTP/1.2", 1, 2, rvNotSupported},
        {"HTTP/2.0", 2, 0, rvNotSupported}, {"HTTP/1.10", 0, 0, rvNotSupported},
        {"HTTP-1.1", 0, 0, rvNotSupported}, {"", 0, 0, rvNotSupported},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.parseHttpVersion(c.text), c.rv) << c.text;
        EXPECT_EQ(m.majorVersion(), c.major) << c.text;
        EXPECT_EQ(m.minorVersion(), c.minor) << c.text;
    }
    EXPECT_EQ(m.setVersion(1, 0), rvOK);
    // The text already in the string shows that the version is appended, not assigned.
    std::string out = "x ";
    m.formatHttpVersion(out);
    EXPECT_EQ(out, "x HTTP/1.0");
    EXPECT_EQ(m.setVersion(0, 9), rvNotSupported);
}

TEST(HttpMessage, ClearResetsEverything) {
    UntilCloseMessage m;
    sXPByteBuffer in;
    in.appendString("HTTP/1.1 200 OK\r\nX-A: 1\r\nConnection: close\r\n\r\nbody");
    EXPECT_EQ(m.feed(in, true), rvOK);
    EXPECT_TRUE(m.closeRequested());
    EXPECT_TRUE(m.inputEnded());
    m.clear();
    EXPECT_EQ(m.state(), rvEmpty);
    EXPECT_FALSE(m.closeRequested());
    EXPECT_FALSE(m.inputEnded());
    EXPECT_TRUE(m.headers().empty());
    EXPECT_EQ(m.body().size(), 0);
    // A cleared message has major version 0, unlike a newly built one, which starts at 1.1.
    EXPECT_EQ(m.majorVersion(), 0);
    EXPECT_EQ(m.bodyMode(), httpBodyUndecided);
    EXPECT_TRUE(m.startLine().empty());
}

TEST(HttpMessage, WriteHead) {
    UntilCloseMessage m;
    sXPByteBuffer head, body;
    // The odd start value shows whether writeHead() touched the length. It stays -5 in both cases
    // where nothing is written, although the second of them returns rvOK.
    int length = -5;
    EXPECT_EQ(m.writeHead(head, body, length), rvEmpty);  // not complete: nothing written
    EXPECT_EQ(length, -5);

    m.setStateForTest(rvOK);
    EXPECT_EQ(m.writeHead(head, body, length), rvOK);  // no start line: nothing either
    EXPECT_TRUE(head.isEmpty());
    EXPECT_EQ(length, -5);

    m.setStartLineForTest("HTTP/1.1 200 OK");
    EXPECT_EQ(m.writeHead(head, body, length), rvOK);
    EXPECT_EQ(headText(head), "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(length, 0);

    m.setHeader(hdrServer, "lw");
    m.setHeader(hdrContentType, "text/html");
    m.setHeader(hdrCacheControl, "no-cache");
    m.addHeaderByName("x-a", "1");
    m.addHeaderByName("x-a", "2");
    m.body().appendString("hello");
    // The head buffer still holds the previous output, so this also shows that each call replaces
    // it. Headers come out in name order, not in the order they were set.
    EXPECT_EQ(m.writeHead(head, body, length), rvOK);
    EXPECT_EQ(headText(head),
              "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nContent-Type: text/html\r\n"
              "Server: lw\r\nX-A: 1\r\nX-A: 2\r\n\r\n");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(body.view(), "hello");
    // Since the bytes move to the caller's buffer, the message no longer has a body to write a
    // second time.
    EXPECT_EQ(m.body().size(), 0);  // moved, not copied
}

// A header with CR, LF or NUL in its name or value is left out whole instead of being cleaned up.
// The rest of the head is still written and the call returns rvOK.
TEST(HttpMessage, WriteHeadLeavesOutLineBreaks) {
    UntilCloseMessage m;
    m.setStateForTest(rvOK);
    m.setStartLineForTest("HTTP/1.1 302 Found");
    m.setHeader(hdrLocation, "/x\r\nSet-Cookie: evil=1");
    m.setHeader(hdrServer, "lw");
    m.addHeaderByName("X-Nul", std::string("a\0b", 3));
    m.addHeaderByName("X-Lf\nInjected", "v");
    m.addHeaderByName("X-Cr", "a\rb");
    sXPByteBuffer head, body;
    int length = 0;
    EXPECT_EQ(m.writeHead(head, body, length), rvOK);
    EXPECT_EQ(headText(head), "HTTP/1.1 302 Found\r\nServer: lw\r\n\r\n");
}

TEST(HttpMessage, LeftOutHeaderIsLoggedAsWarning) {
    namespace fs = std::filesystem;
    // The random part keeps test runs at the same time from sharing one log directory.
    const fs::path dir =
        fs::temp_directory_path() / ("lwws-header-log-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // The log is a single object for the whole process, so the file name and level set here
    // outlast this test.
    sXPSystemLog* log = sXPSystemLog::instance();
    log->setFileName("system.log");
    ASSERT_EQ(log->open(dir.string()), rvOK);
    log->setLevel(logWarning);

    UntilCloseMessage m;
    m.setStateForTest(rvOK);
    m.setStartLineForTest("HTTP/1.1 200 OK");
    m.addHeaderByName("X-Split", "a\r\nSet-Cookie: b");
    sXPByteBuffer head, body;
    int length = 0;
    EXPECT_EQ(m.writeHead(head, body, length), rvOK);
    log->open("");

    // Binary mode keeps "\r\n" as written on every platform; with text translation the search for
    // it below could miss a real line break.
    std::ifstream file(dir / "system.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string logged = text.str();
    EXPECT_NE(logged.find("HTTP header left out"), std::string::npos) << logged;
    EXPECT_NE(logged.find("{WARNING}"), std::string::npos) << logged;
    EXPECT_NE(logged.find("X-Split"), std::string::npos) << logged;
    // The header value must not reach the log with its raw line break, which would split one entry
    // into two lines.
    EXPECT_EQ(logged.find("\r\nSet-Cookie"), std::string::npos) << logged;
    fs::remove_all(dir);
}

// Each name listed in Connection is dropped along with Connection itself, and empty list items are
// skipped. Proxy-Connection goes too although it is not listed. The close item must still be noted
// before the header disappears.
TEST(HttpMessage, ConnectionHeaderNamesHeadersToDrop) {
    UntilCloseMessage m;
    sXPByteBuffer in;
    in.appendString(
        "HTTP/1.1 200 OK\r\nConnection: Keep-Alive,close,,X-Hop\r\nKeep-Alive: 5\r\n"
        "X-Hop: 1\r\nProxy-Connection: x\r\nX-Stay: 2\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(m.feed(in, false), rvOK);
    EXPECT_TRUE(m.closeRequested());
    std::string names;
    for (const auto& entry : m.headers()) names += entry.first + ";";
    EXPECT_EQ(names, "Content-Length;X-Stay;");
}

// Chunked coding is preferred, then a length, then reading to the end of input. A chunked body is
// stored with its size lines, "00003" counts as 3 and takes "abc" out of "abcdef", and a negative
// length fails before a mode is chosen.
TEST(HttpMessage, BodyFramingOfResponses) {
    struct Case {
        std::string text;
        // Passed to feed() as the end-of-input flag. It decides the until-close cases: the same
        // framing gives rvOK when set and rvIncomplete when not.
        bool ended;
        ereturnvalue rv;
        ehttpbodymode mode;
        std::string body;
    } cases[] = {
        // Chunked wins over a length here; a list naming chunked selects it.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n\r\n"
         "2\r\nab\r\n0\r\n\r\n",
         false, rvOK, httpBodyChunked, "2\r\nab\r\n0\r\n\r\n"},
        {"HTTP/1.1 200 OK\r\n\r\nuntil the end", true, rvOK, httpBodyUntilClose, "until the end"},
        {"HTTP/1.1 200 OK\r\n\r\nmore to come", false, rvIncomplete, httpBodyUntilClose,
         "more to come"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 00003\r\n\r\nabcdef", false, rvOK,
         httpBodyContentLength, "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, rvUnknownFormat, httpBodyUndecided,
         ""},
    };
    for (const auto& c : cases) {
        UntilCloseMessage m;
        sXPByteBuffer in;
        in.appendString(c.text);
        EXPECT_EQ(m.feed(in, c.ended), c.rv) << c.text;
        EXPECT_EQ(m.bodyMode(), c.mode) << c.text;
        EXPECT_EQ(m.body().view(), c.body) << c.text;
    }
}

// Chunk sizes are hexadecimal, so "A" covers the 10 bytes of ", world!!!". The extension after ';'
// and the trailer X-T do not appear in the decoded text.
TEST(HttpMessage, DecodedBody) {
    UntilCloseMessage m;
    sXPByteBuffer in;
    in.appendString(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;name=value\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n");
    ASSERT_EQ(m.feed(in, false), rvOK);
    sXPByteBuffer decoded;
    EXPECT_EQ(m.getDecodedBody(decoded), rvOK);
    EXPECT_EQ(decoded.view(), "hello, world!!!");
    // The size line promises 5 bytes but only 2 follow, so decoding fails.
    EXPECT_EQ(decodeChunkedBody("5\r\nab", decoded), rvUnknownFormat);

    UntilCloseMessage plain;
    sXPByteBuffer in2;
    in2.appendString("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab\r\n");
    ASSERT_EQ(plain.feed(in2, false), rvOK);
    // The output buffer has been used before and must end up with this body only. Without chunked
    // coding the bytes pass through unchanged, line break included.
    EXPECT_EQ(plain.getDecodedBody(decoded), rvOK);
    EXPECT_EQ(decoded.view(), "ab\r\n");
}

// The lenient one-pass reader that program output goes through.
TEST(HttpHeadScanner, ParseHeaderBlockOfProgramOutput) {
    // Two results mean no finished block: rvUnknownFormat when the last line is complete but the
    // closing empty line is absent, rvEmpty when the text stops inside a line or is empty. Headers
    // read up to that point stay in the map, so callers must check the result before using them.
    struct Case {
        std::string text;
        ereturnvalue rv;
        // On success this is the offset just past the closing empty line: 25 + 23 + 2 = 50 in the
        // first case, where "body" starts. On failure it stays 0.
        int position;
        // Shows how lenient the reader is: a line without a colon becomes a name with an empty
        // value, an indented line repeats the previous name, and a line with an empty name is
        // dropped. A space before the colon stays in the name.
        std::string headers;  // name=value; in store order
    } cases[] = {
        {"Content-Type: text/html\r\nStatus: 404 Not Found\r\n\r\nbody", rvOK, 50,
         "Content-Type=text/html;Status=404 Not Found;"},
        {"\r\n\r\n", rvOK, 4, ""},  // an empty line at the start is skipped
        {"Location: /x\n\nrest", rvOK, 14, "Location=/x;"},
        {"Content-Type: a\r\nNo colon line\r\n\r\n", rvOK, 34, "Content-Type=a;No Colon Line=;"},
        {"Content-Type: a\r\nNo colon line\r\n", rvUnknownFormat, 0,
         "Content-Type=a;No Colon Line=;"},
        {"Content-Type: a\r\nX-B: b", rvEmpty, 0, "Content-Type=a;"},
        {"X-A: 1\r\n  2\r\n\r\n", rvOK, 15, "X-A=1;X-A=2;"},
        {": v\r\nX-B : b\r\n\r\n", rvOK, 16, "X-B =b;"},
        {"", rvEmpty, 0, ""},
    };
    for (const auto& c : cases) {
        sXPByteBuffer buffer;
        buffer.appendString(c.text);
        int position = 0;
        std::string start;
        sHTTPHeaderMap headers;
        // With false no start line is expected, so the first line is read as a header and start
        // stays empty in every case.
        EXPECT_EQ(parseHeaderBlock(buffer, position, false, start, headers), c.rv) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        std::string got;
        for (const auto& [name, value] : headers) got += name + "=" + value + ";";
        EXPECT_EQ(got, c.headers) << c.text;
        EXPECT_EQ(start, "") << c.text;
    }
}

}  // namespace
