// The parser must read the same messages, with the same results, however the
// bytes of a connection are cut into pieces.
#include "webserver/http_request.h"

#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Flattens a complete request into one text, so that two parses are compared by a plain string
// compare and a mismatch prints readably. The text up to the first LF holds the start line, body
// mode, length and close flag, and RealRequests cuts it off there. The headers, the raw body and
// the decoded body follow.
std::string dump(const sHTTPRequest& r) {
    // The body mode and the close flag go in as numbers: a Content-Length body shows as mode=1, a
    // chunked one as mode=2, no body as mode=6. Renumbering the modes would break the expected
    // texts below.
    std::string s = r.methodText() + " " + r.target() + " " + std::to_string(r.majorVersion()) +
                    "." + std::to_string(r.minorVersion()) + " mode=" +
                    std::to_string(r.bodyMode()) + " length=" + std::to_string(r.contentLength()) +
                    " close=" + std::to_string(r.closeRequested()) + "\n";
    // The order is that of the header container, not of arrival: StoredHeadersAndRawChunkedBody
    // sends X-A before Transfer-Encoding and expects it after.
    for (const auto& [name, value] : r.headers()) s += name + ": " + value + "\n";
    s += "body[" + std::string(r.body().view()) + "]";
    sXPByteBuffer decoded;
    // The result code of decoding is part of the text too, so a cutting that changes only that
    // code still counts as a difference.
    const ereturnvalue rv = r.getDecodedBody(decoded);
    s += " decoded" + std::to_string(rv) + "[" + std::string(decoded.view()) + "]";
    return s;
}

// The defaulted comparison covers all three members, so a cutting passes only if it yields the
// same requests, the same final result and the same unread bytes.
struct Outcome {
    std::vector<std::string> messages;  // every complete request, in order
    ereturnvalue last = rvEmpty;        // the last result of feed
    std::string leftover;               // what stayed in the buffer at the end
    bool operator==(const Outcome&) const = default;
};

// Feeds the pieces as a connection does: one request object while a message is
// in progress, a new one after each complete request; stops at a refusal.
Outcome run(const std::vector<std::string>& pieces, int32_t maxBody = 0) {
    Outcome out;
    // One buffer serves all pieces. Bytes that feed leaves behind, such as an unfinished head,
    // stay at its front and the next piece is appended after them.
    sXPByteBuffer buffer;
    auto request = std::make_unique<sHTTPRequest>();
    request->setMaxBodySize(maxBody);
    for (const std::string& piece : pieces) {
        buffer.appendString(piece);
        // An empty buffer is not fed. After a request that took the last byte, the recorded result
        // therefore stays rvOK instead of becoming the answer of a fresh request that was given
        // nothing.
        while (buffer.size() > 0) {
            out.last = request->feed(buffer, false);
            if (out.last == rvOK) {
                out.messages.push_back(dump(*request));
                // A finished request takes no more bytes and answers rvOK again, so feeding the
                // old object while pipelined bytes remain would loop forever. The body limit
                // belongs to the object and must be set again on each new one.
                request = std::make_unique<sHTTPRequest>();
                request->setMaxBodySize(maxBody);
                continue;
            }
            // A refusal returns before leftover is filled. How many bytes are unread at that
            // moment depends on the cutting, so comparing them would report differences that mean
            // nothing.
            if (out.last != rvEmpty && out.last != rvIncomplete) return out;
            // The parser needs more input. Without leaving the loop here, feed would be called
            // again and again on the same unread bytes.
            break;
        }
    }
    out.leftover = std::string(buffer.view());
    return out;
}

// The cuts must ascend and stay within the text, since each piece is the span between two
// neighbours; a smaller cut after a larger one would wrap the unsigned length. Cutting "abcd" at 1
// gives "a" and "bcd".
std::vector<std::string> cutAt(const std::string& text, std::vector<size_t> cuts) {
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::vector<std::string> bytes(const std::string& text) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.emplace_back(1, c);
    return pieces;
}

// The seed fixes the sequence of the engine, so the seed printed in a failure label is enough to
// cut the same text the same way again.
std::vector<std::string> randomPieces(const std::string& text, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
        // The lower bound of 1 guarantees progress. A length that runs past the end is clipped by
        // substr, and the step past the end then stops the loop.
        const size_t n = std::uniform_int_distribution<size_t>(1, 64)(random);
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

// Every way of cutting must give the outcome of the whole text.
void expectSplitIndependent(const std::string& text, const Outcome& whole, int32_t maxBody,
                            const std::string& label) {
    // The limit must be the one that produced the whole outcome, or a request near the limit would
    // differ for a reason other than the cutting.
    EXPECT_EQ(run(bytes(text), maxBody), whole) << label << " byte by byte";
    for (unsigned seed = 1; seed <= 25; ++seed)
        EXPECT_EQ(run(randomPieces(text, seed), maxBody), whole) << label << " seed " << seed;
    // Trying each cut parses the whole text once per byte, which grows with the square of its
    // size. A text of 70000 bytes would mean 70000 parses, so long texts get only the byte by byte
    // and random cuttings.
    if (text.size() > 2048) return;
    // Starting at 1 and stopping before the size keeps both pieces non-empty. The ASSERT leaves
    // only this function at the first bad cut, so the caller goes on with its next case.
    for (size_t cut = 1; cut < text.size(); ++cut)
        ASSERT_EQ(run(cutAt(text, {cut}), maxBody), whole) << label << " cut at " << cut;
}

// Well below 2048 bytes, so it is also cut once at each position: inside names, inside values and
// between CR and LF.
const std::string browserGet =
    "GET /docs/index.html?lang=en HTTP/1.1\r\n"
    "Host: www.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,*/*;q=0.8\r\n"
    "Accept-Language: en-GB,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Referer: http://www.example.com/\r\n"
    "Connection: keep-alive\r\n"
    "Cookie: session=8d6f0c1a2b3c4d5e; theme=dark\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "If-Modified-Since: Sat, 14 Mar 2009 15:09:26 GMT\r\n"
    "Cache-Control: max-age=0\r\n"
    "Sec-Fetch-Dest: document\r\n"
    "\r\n";

// The chunked upload shows the arithmetic: size 7 covers "chunk1 " with its blank, 1A is
// hexadecimal for the 26 letters, and the decoded body is the two joined. Its length stays 0 in
// the dump, because that field reflects Content-Length only.
TEST(HttpParserSplit, RealRequests) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> firstLines;  // first dump line of each request
        // Decoding removes chunk framing and nothing else: the form body keeps its percent signs
        // and plus.
        std::vector<std::string> decoded;     // decoded body of each request
        std::string leftover;
    } cases[] = {
        {"curl GET",
         "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: curl/8.5.0\r\n"
         "Accept: */*\r\n\r\n",
         {"GET /index.html 1.1 mode=6 length=0 close=0"},
         {""},
         ""},
        {"browser GET", browserGet, {"GET /docs/index.html?lang=en 1.1 mode=6 length=0 close=0"}, {""}, ""},
        {"form POST",
         "POST /cgi-bin/form.wlw HTTP/1.1\r\nHost: localhost\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 29\r\n\r\n"
         "name=J%C3%B6rg&comment=hi+you",
         {"POST /cgi-bin/form.wlw 1.1 mode=1 length=29 close=0"},
         {"name=J%C3%B6rg&comment=hi+you"},
         ""},
        {"chunked upload with trailer",
         "POST /upload HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
         "Trailer: X-Checksum\r\nContent-Type: text/plain\r\n\r\n"
         "7;part=1\r\nchunk1 \r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n"
         "0\r\nX-Checksum: 1234\r\nX-More: a\r\n b\r\n\r\n",
         {"POST /upload 1.1 mode=2 length=0 close=0"},
         {"chunk1 abcdefghijklmnopqrstuvwxyz"},
         ""},
        {"pipelined",
         "GET /a HTTP/1.1\r\nHost: h\r\n\r\nHEAD /b HTTP/1.1\r\nHost: h\r\n\r\n"
         "POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nxyz"
         "POST /d HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n"
         "GET /e HTTP/1.0\n\n\nGET /f HTTP/1.1\r\nHost: h\r\n",
         {"GET /a 1.1 mode=6 length=0 close=0", "HEAD /b 1.1 mode=6 length=0 close=0",
          "POST /c 1.1 mode=1 length=3 close=0", "POST /d 1.1 mode=2 length=0 close=0",
          "GET /e 1.0 mode=6 length=0 close=0"},
         {"", "", "xyz", "hi", ""},
         "\nGET /f HTTP/1.1\r\nHost: h\r\n"},  // the third LF waits for the next head
        {"leading empty lines and bare LF",
         "\r\n\r\n  GET /x HTTP/1.0\nHost: h\nX-A: 1\n\t2\n\n",
         {"GET /x 1.0 mode=6 length=0 close=0"},
         {""},
         ""},
        {"CR LF then LF ends the head", "GET / HTTP/1.1\r\nHost: a\r\n\nX",
         {"GET / 1.1 mode=6 length=0 close=0"}, {""}, "X"},
        {"version for a 505", "GET / HTTP/1.2\r\nContent-Length: 2\r\n\r\nab",
         {"GET / 1.2 mode=1 length=2 close=0"}, {"ab"}, ""},
        {"close and duplicate equal lengths",
         "PUT /p HTTP/1.1\r\nConnection: close\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\n!",
         {"PUT /p 1.1 mode=1 length=1 close=1"}, {"!"}, ""},
    };
    for (const auto& c : cases) {
        // The reference result comes from feeding the text as a single piece; it is checked
        // against the table first, so that the cuttings are not compared with a wrong reference.
        const Outcome whole = run({c.text});
        // This has to stop the test on a mismatch, because the loop below indexes firstLines and
        // decoded by the number of messages found.
        ASSERT_EQ(whole.messages.size(), c.firstLines.size()) << c.label;
        for (size_t i = 0; i < whole.messages.size(); ++i) {
            const std::string& m = whole.messages[i];
            EXPECT_EQ(m.substr(0, m.find('\n')), c.firstLines[i]) << c.label;
            EXPECT_NE(m.find("decoded1[" + c.decoded[i] + "]"), std::string::npos) << c.label << m;
        }
        EXPECT_EQ(whole.leftover, c.leftover) << c.label;
        expectSplitIndependent(c.text, whole, 0, c.label);
    }
}

TEST(HttpParserSplit, StoredHeadersAndRawChunkedBody) {
    // The spelling content-TYPE is stored as Content-Type, and the folded line under X-A becomes a
    // second X-A value with its outer blanks removed. The raw body keeps size lines, extension and
    // final chunk, while the decoded one is just "hello".
    const Outcome whole = run({"POST /u HTTP/1.1\r\ncontent-TYPE: a/b\r\nX-A: 1\r\n  2 \r\n"
                               "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\n\r\n"});
    ASSERT_EQ(whole.messages.size(), 1u);
    EXPECT_EQ(whole.messages[0],
              "POST /u 1.1 mode=2 length=0 close=0\n"
              "Content-Type: a/b\nTransfer-Encoding: chunked\nX-A: 1\nX-A: 2\n"
              "body[5;ext=1\r\nhello\r\n0\r\n\r\n] decoded1[hello]");
}

// The fixed text is 21 bytes and the closing line ends are 4, so 65536 gives 65511 letters. A
// total below 25 would wrap the unsigned subtraction.
std::string headOfSize(size_t total) {  // a request head of exactly total bytes
    const std::string start = "GET / HTTP/1.1\r\nX-A: ";
    return start + std::string(total - start.size() - 4, 'a') + "\r\n\r\n";
}

// The count covers header lines, not the request line. With 201 lines the head is only 1918 bytes,
// so it is the line limit that refuses it and not the size limit.
std::string headWithLines(int lines) {
    std::string text = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < lines; ++i) text += "X-" + std::to_string(i) + ": v\r\n";
    return text + "\r\n";
}

// The argument is everything after the head, including the zero chunk and the empty line that ends
// the trailer; a text without them is an unfinished body.
std::string chunkedRequest(const std::string& chunks) {
    return "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

// Two kinds of refusal are kept apart: malformed input gives rvUnknownFormat or rvNotSupported,
// while well-formed input that is too big gives rvLimitExceeded. For chunk sizes, 80000000 is
// 2147483648 and does not fit 31 bits, so it is a format error; 7FFFFFF0 fits and only exceeds the
// limit.
TEST(HttpParserSplit, Refusals) {
    struct Case {
        const char* label;
        std::string text;
        ereturnvalue rv;
        // Zero selects the default of 67108864 bytes, so 67108865 is the first length refused. A
        // set limit counts the raw chunked bytes: the three chunks carry 96 bytes of data, under
        // 100, but at 38 bytes each with framing they come to 114.
        int32_t maxBody = 0;
    } cases[] = {
        {"bare CR in a value", "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", rvUnknownFormat},
        {"CR CR LF", "GET / HTTP/1.1\r\r\n\r\n", rvUnknownFormat},
        {"CR CR ends nothing", "GET / HTTP/1.1\r\nHost: a\r\r\r\n", rvUnknownFormat},
        {"blank before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", rvUnknownFormat},
        {"TAB before colon", "GET / HTTP/1.1\r\nHost\t: a\r\n\r\n", rvUnknownFormat},
        {"empty name", "GET / HTTP/1.1\r\n: a\r\n\r\n", rvUnknownFormat},
        {"no colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", rvUnknownFormat},
        {"no colon in a cut head", "GET / HTTP/1.1\r\nHost a\r\nX-B: 1", rvUnknownFormat},
        {"continuation first", "GET / HTTP/1.1\r\n folded\r\nHost: a\r\n\r\n", rvUnknownFormat},
        {"two words", "GET /\r\n\r\n", rvUnknownFormat},
        {"unknown method", "PATCH / HTTP/1.1\r\n\r\n", rvNotSupported},
        {"bad version", "GET / HTTP/1.10\r\n\r\n", rvNotSupported},
        {"length not decimal", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", rvUnknownFormat},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", rvUnknownFormat},
        {"length past 32 bits", "POST / HTTP/1.1\r\nContent-Length: 4294967296\r\n\r\n",
         rvUnknownFormat},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         rvUnknownFormat},
        {"smuggling", "POST / HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n",
         rvUnknownFormat},
        {"chunked in a list", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         rvUnknownFormat},
        {"chunked first in a list", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
         rvUnknownFormat},
        {"chunked inside a word", "POST / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n",
         rvUnknownFormat},
        {"second Transfer-Encoding line",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
         "0\r\n\r\n",
         rvUnknownFormat},
        {"chunk size past 31 bits", chunkedRequest("80000000\r\n"), rvUnknownFormat},
        {"chunk that overflows", chunkedRequest("7FFFFFFF\r\n"), rvUnknownFormat},
        {"chunk size not hex", chunkedRequest("5g\r\nhello\r\n"), rvUnknownFormat},
        {"blank before chunk size", chunkedRequest(" 5\r\nhello\r\n0\r\n\r\n"), rvUnknownFormat},
        {"blank after chunk size", chunkedRequest("5 \r\nhello\r\n0\r\n\r\n"), rvUnknownFormat},
        {"empty size line", chunkedRequest("\r\n5\r\nhello\r\n0\r\n\r\n"), rvUnknownFormat},
        {"bare CR in size line", chunkedRequest("5\rhello\r\n0\r\n\r\n"), rvUnknownFormat},
        {"no CR LF after data", chunkedRequest("5\r\nhelloXY0\r\n\r\n"), rvUnknownFormat},
        {"LF only after data", chunkedRequest("5\r\nhello\n0\r\n\r\n"), rvUnknownFormat},
        {"trailer without colon", chunkedRequest("0\r\nbad\r\n\r\n"), rvUnknownFormat},
        {"trailer bare CR", chunkedRequest("0\r\nX: a\rb\r\n\r\n"), rvUnknownFormat},
        {"head too large", headOfSize(65537), rvLimitExceeded},
        {"head too large, never ending", std::string("GET / HTTP/1.1\r\nX: ") +
                                             std::string(70000, 'a'),
         rvLimitExceeded},
        {"endless empty lines", std::string(70000, '\n'), rvLimitExceeded},
        {"too many lines", headWithLines(201), rvLimitExceeded},
        {"body over the default limit",
         "POST / HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n", rvLimitExceeded},
        {"body over the set limit", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n",
         rvLimitExceeded, 1000},
        {"chunked body over the set limit",
         chunkedRequest("20\r\n" + std::string(32, 'x') + "\r\n20\r\n" + std::string(32, 'y') +
                        "\r\n20\r\n" + std::string(32, 'z') + "\r\n0\r\n\r\n"),
         rvLimitExceeded, 100},
        {"chunk over the default limit", chunkedRequest("7FFFFFF0\r\n"), rvLimitExceeded},
        {"chunk line too long", chunkedRequest("1;" + std::string(5000, 'e') + "\r\nx\r\n"),
         rvLimitExceeded},
        {"trailer too long", chunkedRequest("0\r\nX: " + std::string(70000, 't') + "\r\n\r\n"),
         rvLimitExceeded},
    };
    for (const auto& c : cases) {
        const Outcome whole = run({c.text}, c.maxBody);
        EXPECT_EQ(whole.last, c.rv) << c.label;
        // The refusal must hit the first request itself; a message counted here would mean that it
        // was accepted before the error showed.
        EXPECT_TRUE(whole.messages.empty()) << c.label;
        expectSplitIndependent(c.text, whole, c.maxBody, c.label);
    }
}

// Each text sits exactly on a limit that Refusals exceeds by one. The long chunk size has 21
// digits but the value 1, so leading zeros must not count as overflow.
TEST(HttpParserSplit, LimitsAreInclusive) {
    struct Case {
        std::string text;
        ereturnvalue rv;
    } cases[] = {
        {headOfSize(65536), rvOK},
        {headWithLines(200), rvOK},
        {chunkedRequest("000000000000000000001\r\nx\r\n0\r\n\r\n"), rvOK},
    };
    for (const auto& c : cases) {
        sHTTPRequest request;
        sXPByteBuffer buffer;
        buffer.appendString(c.text);
        // The label is cut to 40 characters, because the first text alone is 65536 bytes long.
        EXPECT_EQ(request.feed(buffer, false), c.rv) << c.text.substr(0, 40);
        EXPECT_EQ(buffer.size(), 0) << c.text.substr(0, 40);
    }
}

TEST(HttpParserSplit, IncompleteHeadStaysInTheBuffer) {
    const std::string text = "GET / HTTP/1.0\r\n\r\n";
    sHTTPRequest request;
    sXPByteBuffer buffer;
    // The loop stops one byte short, so that the final LF alone turns rvEmpty into rvOK.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        buffer.appendChar(text[i]);
        ASSERT_EQ(request.feed(buffer, false), rvEmpty);
        // While the head is incomplete its bytes stay in the buffer unchanged, even those of lines
        // that the parser has already read.
        ASSERT_EQ(buffer.view(), text.substr(0, i + 1));
    }
    buffer.appendChar(text.back());
    EXPECT_EQ(request.feed(buffer, false), rvOK);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_TRUE(request.headers().empty());
    // Fed again, a complete message takes nothing.
    buffer.appendString("GET /next HTTP/1.0\r\n\r\n");
    EXPECT_EQ(request.feed(buffer, false), rvOK);
    // All 22 bytes of the second request are still there, for the next request object to read.
    EXPECT_EQ(buffer.size(), 22);
}

// A head that arrives slowly is read once: lines already read are not read again.
TEST(HttpParserSplit, SlowHeadIsNotReadAgain) {
    sHTTPRequest request;
    sXPByteBuffer buffer;
    // The X-A line is finished, because the next line has begun and is no continuation. The X-B
    // line has no end yet and must wait.
    buffer.appendString("GET / HTTP/1.1\r\nX-A: first\r\nX-B: par");
    ASSERT_EQ(request.feed(buffer, false), rvEmpty);
    const int at = static_cast<int>(buffer.view().find("first"));
    // Overwrites a line that was already read with a word of the same length, so no position in
    // the buffer shifts. Reading the head again from the start would now yield "WRONG".
    std::memcpy(buffer.at(at), "WRONG", 5);
    buffer.appendString("tial\r\n\r\n");
    ASSERT_EQ(request.feed(buffer, false), rvOK);
    EXPECT_EQ(*request.headers().first("X-A"), "first");
    EXPECT_EQ(*request.headers().first("X-B"), "partial");
}

TEST(HttpParserSplit, BodyInLaterPieces) {
    sHTTPRequest request;
    sXPByteBuffer buffer;
    buffer.appendString("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123");
    // The result rvIncomplete means that the head is done and the body is not, unlike rvEmpty for
    // an unfinished head. Four of the ten body bytes have arrived.
    EXPECT_EQ(request.feed(buffer, false), rvIncomplete);
    EXPECT_EQ(buffer.size(), 0);  // head and body bytes taken as they come
    buffer.appendString("456789GET");
    // Six bytes complete the body. The parser must stop there and leave "GET", which starts the
    // next request.
    EXPECT_EQ(request.feed(buffer, false), rvOK);
    EXPECT_EQ(request.body().view(), "0123456789");
    EXPECT_EQ(buffer.view(), "GET");
}

}  // namespace
