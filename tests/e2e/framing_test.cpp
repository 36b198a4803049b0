/*
 * Sends hand-written request bytes over a raw socket and checks how the server frames them:
 * refused without an answer, answered with an error status, or accepted and decoded. One table
 * drives it all; each case gives the request and what must come back, and one loop plays every
 * case against the same server. Raw bytes are needed because an ordinary client would not send
 * most of the malformed heads and chunks. A case with an interim answer takes a second send and a
 * second read on its connection.
 */
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using FramingTest = ServerTest;

// Zero is no HTTP status, so it can share the status field with real ones.
constexpr int kNoAnswer = 0;  // the connection closes without a byte of answer

TEST_F(FramingTest, RequestsAreFramedStrictly)
{
    ASSERT_TRUE(startStandard());
    const std::string host = "Host: " + wwwHost() + "\r\n";
    // This and post stop after the Host line without the empty line, so that a case can add
    // headers and must end the head itself. The chunked prefix below already has its empty line,
    // and what follows it is body.
    const std::string get = "GET /page.html HTTP/1.1\r\n" + host;
    const std::string post = "POST /cgi-bin/echo.sh HTTP/1.1\r\n" + host;
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string range = "GET /data.bin HTTP/1.1\r\n" + host + "Range: ";
    const std::string data = dataFileContent();
    // One chunk of 5 bytes, then the zero-size chunk and the empty line that ends a body without
    // trailers.
    const std::string helloChunks = "5\r\nhello\r\n0\r\n\r\n";
    // The cases use designated initializers, which must follow the order of these fields. Fields
    // with a default may be left out.
    struct Case {
        std::string what;
        std::string request;
        int status;                             // kNoAnswer: closed without an answer
        std::string afterInterim = {};          // sent once a 100 came; the final answer follows it
        int finalStatus = 0;
        std::vector<std::string> bodyHas = {};  // texts the (final) answer's body holds
        std::string body = {};                  // the whole body, when given
        std::string contentRange = {};          // when given
    };
    // Some expected numbers: chunks of 5 and 6 bytes, the second with its leading blank, give
    // CONTENT_LENGTH=11. The file's last position is 999, so 995-5000 is cut to 995-999, five
    // bytes, and a suffix of 5000 gives the whole file. A range starting at 1000 has no byte to
    // give, hence 416.
    const std::vector<Case> cases = {
        // Refused heads and bodies: a request must not hide in another one.
        {.what = "bare CR in a header", .request = get + "X-Note: a\rb\r\n\r\n", .status = kNoAnswer},
        {.what = "bare CR ending the head", .request = get + "\r\r\n", .status = kNoAnswer},
        {.what = "blank before the colon", .request = post + "Content-Length : 5\r\n\r\nhello", .status = kNoAnswer},
        {.what = "empty header name", .request = get + ": x\r\n\r\n", .status = kNoAnswer},
        {.what = "no colon", .request = get + "NoColonHere\r\n\r\n", .status = kNoAnswer},
        {.what = "second Transfer-Encoding line",
         .request = post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + helloChunks,
         .status = kNoAnswer},
        {.what = "xchunked",
         .request = post + "Transfer-Encoding: xchunked\r\n\r\n" + helloChunks,
         .status = kNoAnswer},
        {.what = "chunked, gzip",
         .request = post + "Transfer-Encoding: chunked, gzip\r\n\r\n" + helloChunks,
         .status = kNoAnswer},
        {.what = "gzip, chunked",
         .request = post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + helloChunks,
         .status = kNoAnswer},
        {.what = "Transfer-Encoding with Content-Length",
         .request = post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + helloChunks,
         .status = kNoAnswer},
        {.what = "chunk data not followed by CR LF", .request = chunked + "5\r\nhelloXY0\r\n\r\n", .status = kNoAnswer},
        {.what = "chunk data followed by LF alone", .request = chunked + "5\r\nhello\n0\r\n\r\n", .status = kNoAnswer},
        {.what = "blank after a chunk size", .request = chunked + "5 \r\nhello\r\n0\r\n\r\n", .status = kNoAnswer},
        {.what = "blank before a chunk size", .request = chunked + " 5\r\nhello\r\n0\r\n\r\n", .status = kNoAnswer},
        {.what = "bad digit in a chunk size", .request = chunked + "5g\r\nhello\r\n0\r\n\r\n", .status = kNoAnswer},
        // Well-formed versions other than 1.0 and 1.1 are answered, not dropped.
        {.what = "HTTP/2.0", .request = "GET /page.html HTTP/2.0\r\n" + host + "\r\n", .status = 505},
        {.what = "HTTP/1.2", .request = "GET /page.html HTTP/1.2\r\n" + host + "\r\n", .status = 505},
        {.what = "HTTP/0.9", .request = "GET /page.html HTTP/0.9\r\n" + host + "\r\n", .status = 505},
        // Accepted framing.
        {.what = "Transfer-Encoding in another case, blanks around it",
         .request = post + "Transfer-Encoding:  Chunked \r\n\r\n" + helloChunks,
         .status = 200,
         .bodyHas = {"CONTENT_LENGTH=5\n", "body=hello"}},
        {.what = "chunked body with extension and trailer reaches the program decoded",
         .request = chunked + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
         .status = 200,
         .bodyHas = {"CONTENT_LENGTH=11\n", "body=hello world"}},
        {.what = "Expect: 100-continue",
         .request = post + "Expect: 100-Continue\r\nContent-Length: 5\r\n\r\n",
         .status = 100,
         .afterInterim = "hello",
         .finalStatus = 200,
         .bodyHas = {"CONTENT_LENGTH=5\n", "body=hello"}},
        // Ranges past the end of the 1000-byte file.
        {.what = "last position past the end",
         .request = range + "bytes=995-5000\r\n\r\n",
         .status = 206,
         .body = data.substr(995),
         .contentRange = "bytes 995-999/1000"},
        {.what = "suffix longer than the file",
         .request = range + "bytes=-5000\r\n\r\n",
         .status = 206,
         .body = data,
         .contentRange = "bytes 0-999/1000"},
        {.what = "first position at the end", .request = range + "bytes=1000-\r\n\r\n", .status = 416},
        {.what = "first position past the end", .request = range + "bytes=2000-3000\r\n\r\n", .status = 416},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case keeps unread bytes or a close in one case from affecting
        // the next.
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(c.request));
        if (c.status == kNoAnswer) {
            std::string extra;
            // Both checks are needed: the connection must end, and nothing may have been sent
            // before it did, not even an error page.
            EXPECT_TRUE(client.closedByServer(extra));
            EXPECT_EQ(extra, "");
            // There is no reply to read, so the checks below do not apply.
            continue;
        }
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        EXPECT_EQ(reply.status, c.status);
        // The request announced 5 bytes but held them back. They go out only now, so the 100 read
        // above cannot be a reaction to the body.
        if (c.status == 100) {
            // The interim answer comes once, before the body; the final one after it.
            ASSERT_TRUE(client.send(c.afterInterim));
            // The same variable takes the final answer, so the body checks below look at the 200
            // and not at the 100.
            ASSERT_TRUE(client.readReply(reply));
            EXPECT_EQ(reply.status, c.finalStatus);
        }
        for (const std::string& text : c.bodyHas) {
            EXPECT_NE(reply.body.find(text), std::string::npos) << text << " not in:\n" << reply.body;
        }
        // An empty expectation means "not checked", so a case cannot use this field to demand an
        // empty body.
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body);
        }
        // As with the body, a case that gives no range value leaves the header unchecked.
        if (!c.contentRange.empty()) {
            EXPECT_EQ(reply.header("Content-Range"), c.contentRange);
        }
    }
}

}  // namespace
