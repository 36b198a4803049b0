/*
 * Talks to a running server over raw TCP connections to check when a connection is kept, when it
 * is closed, and that answers arrive whole, in order and without traces of earlier requests. A
 * test starts the standard site, at times with extra settings, sends request text and reads the
 * replies one by one. That a connection stayed open is shown by a further request being answered
 * on it, that it ended by waiting for the server's close. The later tests add pauses, large files
 * and slow programs to bring out timing effects between client and server.
 */
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using ConnectionTest = ServerTest;

// Ends with its own line break, so further header lines can be appended directly.
const char* kKeepAlive = "Connection: Keep-Alive\r\n";

TEST_F(ConnectionTest, PipelinedRequestsAreAnsweredInOrder)
{
    ASSERT_TRUE(startStandard());
    RawHttpClient client(server.port());
    const std::string host = wwwHost();
    // The four requests go out in one send, before an answer is read. Their expected results
    // differ from one neighbour to the next, so swapped answers would show up as a wrong status or
    // body.
    ASSERT_TRUE(client.send(httpRequest("GET", "/page.html", host, kKeepAlive) +
                            httpRequest("GET", "/missing.html", host, kKeepAlive) +
                            httpRequest("GET", "/data.bin", host, kKeepAlive) +
                            httpRequest("GET", "/", host)));
    struct Expected {
        int status;
        std::string body;  // empty: not checked
    };
    const std::vector<Expected> expected = {
        {200, "<p>www page</p>\n"}, {404, ""}, {200, dataFileContent()}, {200, "<p>www index</p>\n"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply)) << "answer " << i;
        EXPECT_EQ(reply.status, expected[i].status) << "answer " << i;
        if (!expected[i].body.empty()) {
            EXPECT_EQ(reply.body, expected[i].body) << "answer " << i;
        }
    }
    // The last request had no Connection header.
    EXPECT_TRUE(client.closedByServer());
}

// HTTP/1.1 itself keeps connections open by default, but here a request without a Connection
// header is expected to end it. The year 2100 in If-Modified-Since lies after the file's
// modification time, which brings the 304.
TEST_F(ConnectionTest, KeepAliveOnlyWhenAskedForAndTheAnswerAllowsIt)
{
    ASSERT_TRUE(startStandard());
    struct Case {
        std::string what;
        std::string version;
        std::string headers;
        std::string path;
        int status;
        bool staysOpen;
    };
    const std::vector<Case> cases = {
        {"Keep-Alive", "HTTP/1.1", kKeepAlive, "/page.html", 200, true},
        {"keep-alive in lower case", "HTTP/1.1", "Connection: keep-alive\r\n", "/page.html", 200, true},
        {"no Connection header", "HTTP/1.1", "", "/page.html", 200, false},
        {"Connection: close", "HTTP/1.1", "Connection: close\r\n", "/page.html", 200, false},
        {"HTTP/1.0", "HTTP/1.0", kKeepAlive, "/page.html", 200, false},
        {"404 keeps it", "HTTP/1.1", kKeepAlive, "/missing.html", 404, true},
        {"304 keeps it", "HTTP/1.1", std::string(kKeepAlive) + "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n",
         "/page.html", 304, true},
        {"403 closes it", "HTTP/1.1", kKeepAlive, "/outside/x.html", 403, false},
        {"401 closes it", "HTTP/1.1", kKeepAlive, "/private/secret.html", 401, false},
        {"a program's answer closes it", "HTTP/1.1", kKeepAlive, "/cgi-bin/echo.sh", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", c.path, wwwHost(), c.headers, {}, c.version)));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        EXPECT_EQ(reply.status, c.status);
        if (c.staysOpen) {
            // This request does not ask to stay open. Its answer is the proof that the first one
            // left the connection usable.
            ASSERT_TRUE(client.send(httpRequest("GET", "/page.html", wwwHost())));
            ASSERT_TRUE(client.readReply(reply)) << "the connection did not stay open";
            EXPECT_EQ(reply.status, 200);
        } else {
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(ConnectionTest, ARequestOnAKeptConnectionCarriesNothingOverFromTheOneBefore)
{
    ASSERT_TRUE(startStandard());
    // Sixteen bytes with the newline, the total in "bytes 0-3/16". Both ends of a range are
    // included, so 0-3 gives the four bytes "<p>w".
    const std::string page = "<p>www page</p>\n";
    struct Step {
        std::string what;
        std::string method;
        std::string path;
        std::string headers;
        int status;
        std::string body;
        std::string contentRange;  // empty: none expected
    };
    // Each step follows one that asked for or got something else.
    const std::vector<Step> steps = {
        {"a range", "GET", "/page.html", "Range: bytes=0-3\r\n", 206, "<p>w", "bytes 0-3/16"},
        {"the whole file after a range", "GET", "/page.html", "", 200, page, ""},
        {"HEAD", "HEAD", "/page.html", "", 200, "", ""},
        {"a body after HEAD", "GET", "/page.html", "", 200, page, ""},
        {"a date that gives 304", "GET", "/page.html", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n",
         304, "", ""},
        {"the file after 304", "GET", "/page.html", "", 200, page, ""},
        {"a missing file", "GET", "/missing.html", "", 404, "", ""},
        {"another file after 404", "GET", "/data.bin", "", 200, dataFileContent(), ""},
        {"the first file again", "GET", "/page.html", "", 200, page, ""},
    };
    // One client serves the whole list. A new connection per step would hide state left over from
    // the step before.
    RawHttpClient client(server.port());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(client.send(httpRequest(step.method, step.path, wwwHost(), kKeepAlive + step.headers)));
        HttpReply reply;
        // A HEAD answer names the length of the file but carries no body. The reader has to be
        // told, or it would wait for 16 bytes that do not come.
        ASSERT_TRUE(client.readReply(reply, step.method == "HEAD"));
        EXPECT_EQ(reply.status, step.status);
        if (step.status != 404) {
            EXPECT_EQ(reply.body, step.body);
        }
        // Where no range is expected the text is empty, so this also catches a Content-Range left
        // from the first step.
        EXPECT_EQ(reply.header("Content-Range"), step.contentRange);
        if (step.method == "HEAD") {
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(page.size()));
        }
        // An answer that keeps the connection is expected to carry no Connection header.
        EXPECT_TRUE(reply.header("Connection").empty()) << reply.header("Connection");
    }
}

TEST_F(ConnectionTest, MaxRequestsPerConnectionEndsTheConnection)
{
    ASSERT_TRUE(startStandard("MaxRequestsPerConnection 3\n"));
    RawHttpClient client(server.port());
    // Each request asks to stay open, so it is the limit of 3 that ends the connection. The third
    // one is still answered normally before the close.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(client.send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply)) << "request " << i;
        EXPECT_EQ(reply.status, 200);
    }
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ConnectionTest, AHeadSplitOverPacketsIsAnswered)
{
    ASSERT_TRUE(startStandard());
    RawHttpClient client(server.port());
    // The first cut falls inside the path, after "GET /page". The second, at byte 29, lies four
    // bytes past the 25-byte request line. The pauses make it likely that the server reads the
    // pieces separately instead of finding them joined.
    const std::string request = httpRequest("GET", "/page.html", wwwHost());
    ASSERT_TRUE(client.send(request.substr(0, 9)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.send(request.substr(9, 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.send(request.substr(29)));
    HttpReply reply;
    ASSERT_TRUE(client.readReply(reply));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<p>www page</p>\n");
}

TEST_F(ConnectionTest, AnUnreadableRequestIsDroppedAndLogged)
{
    ASSERT_TRUE(startStandard());
    RawHttpClient client(server.port());
    // The last header line has no colon. The test expects the connection to end with no answer, so
    // the log is where the reason can be seen.
    ASSERT_TRUE(client.send("GET /page.html HTTP/1.1\r\nHost: " + wwwHost() + "\r\nNo colon here\r\n\r\n"));
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(server.waitForText("logs/system.log", "Request Error: Unknown format"));
}

TEST_F(ConnectionTest, AnIdleConnectionIsClosedAfterItsIdleTimeout)
{
    ASSERT_TRUE(startStandard("ConnectionIdleTimeout 1\n"));
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
    HttpReply reply;
    ASSERT_TRUE(client.readReply(reply));
    // Timing starts once the answer has been read, a little after the server may have begun to
    // count. The lower bound is therefore 900 ms instead of the full second, and the wait of 4 s
    // leaves room for a slow machine.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.closedByServer(std::chrono::seconds(4)));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
}

// A server that closes while the client still sends must not reset the
// connection under the answer: it reads and drops the rest for a moment first.
TEST_F(ConnectionTest, AClosingAnswerReachesAClientThatStillSends)
{
    ASSERT_TRUE(startStandard());
    // Too large to sit in the socket buffers: part of it is still on its way
    // when the server closes, and a reset would lose that part.
    const std::string large(16 * 1024 * 1024, 'L');
    server.writeFile("htdocs/www/large.bin", large);
    struct Case {
        std::string what;
        std::string first;  // sent at once; its answer closes the connection
        std::string later;  // sent after a pause, before the answer is read
        int status;
        std::size_t bodySize;
    };
    const std::string host = wwwHost();
    // The first answer ends the connection because its request has no Connection header. In the
    // second case the 501 comes while the announced 200000 bytes are still unsent, and the client
    // sends them regardless.
    const std::vector<Case> cases = {
        {"a request behind a large closing answer", httpRequest("GET", "/large.bin", host),
         httpRequest("GET", "/page.html", host), 200, large.size()},
        {"a body behind an answer given before it",
         httpRequest("PUT", "/page.html", host, "Expect: 100-continue\r\nContent-Length: 200000\r\n"),
         std::string(200000, 'x'), 501, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(c.first));
        // Gives the server time to answer and begin its close, so that the later bytes arrive
        // during it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The result is ignored on purpose: the server may have closed already, and what counts is
        // whether the answer can still be read.
        client.send(c.later);
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply)) << "the answer was lost";
        EXPECT_EQ(reply.status, c.status);
        if (c.bodySize > 0) {
            EXPECT_EQ(reply.body.size(), c.bodySize);
        }
        EXPECT_TRUE(client.closedByServer());
    }
}

// Kept connections wait for their next request without a thread each: a
// request that holds its thread long on some of them (a program that runs,
// a body that comes late) must not hold up the others.
TEST_F(ConnectionTest, RequestsHoldingTheirThreadLongHoldUpNoOtherKeptConnection)
{
    // The settings keep limits out of the way: the programs' 3 s stay far below 60, and the three
    // cases open 96 connections together, under 100 even if earlier ones are still closing.
    // Sixteen requests for one path run at the same time and must not get a 503, hence the 0.
    ASSERT_TRUE(startStandard("CGITimeOut 60\nMaxClients 100\nMaxOpenConnectionsPerIP 100\nMaxRequestsPerResourcePerIP 0\n"));
    server.writeFile("cgi-bin/slow.sh", "#!/bin/sh\nsleep 3\nprintf 'Content-Type: text/plain\\n\\nslow'\n", 0755);
    // More than the socket buffers hold while nobody reads: its send waits.
    const std::string large(8 * 1024 * 1024, 'L');
    server.writeFile("htdocs/www/large.bin", large);
    struct Case {
        std::string what;
        std::string slowRequest;
        std::string late;  // sent once the others were answered
        std::string slowBody;
    };
    const std::vector<Case> cases = {
        {"a program that runs 3 s", httpRequest("GET", "/cgi-bin/slow.sh", wwwHost()), "", "slow"},
        {"a body that comes 3 s late",
         httpRequest("POST", "/cgi-bin/echo.sh", wwwHost(), "Content-Length: 4\r\n"), "late", ""},
        {"a large file read only later", httpRequest("GET", "/large.bin", wwwHost(), kKeepAlive), "", large},
    };
    // Sixteen connections with an even index get the slow request, the sixteen with an odd one a
    // quick page.
    constexpr int kept = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        // Each connection completes one request first, so the server already holds it as a kept
        // connection when the slow ones start.
        for (int i = 0; i < kept; ++i) {
            clients.push_back(std::make_unique<RawHttpClient>(server.port()));
            HttpReply reply;
            ASSERT_TRUE(clients.back()->send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
            ASSERT_TRUE(clients.back()->readReply(reply));
        }
        for (int i = 0; i < kept; i += 2)
            ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->send(c.slowRequest));
        // Lets the slow requests occupy their threads before the quick ones are sent and timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 1; i < kept; i += 2)
            ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
        for (int i = 1; i < kept; i += 2) {
            HttpReply reply;
            ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->readReply(reply)) << "connection " << i;
            EXPECT_EQ(reply.body, "<p>www page</p>\n");
        }
        // The 3 s program still has about 2.8 s to run when timing begins. Quick answers that had
        // to wait for it would miss the 1.5 s bound clearly.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
        if (!c.late.empty()) {
            // Counted from begin, not from now, so the body arrives about 3.2 s after its head,
            // however long the quick answers took.
            std::this_thread::sleep_until(begin + std::chrono::seconds(3));
            for (int i = 0; i < kept; i += 2)
                ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->send(c.late));
        }
        // The slow requests must still succeed after the others overtook them. For the large file
        // this is also the first time its bytes are read.
        for (int i = 0; i < kept; i += 2) {
            HttpReply reply;
            ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->readReply(reply)) << "connection " << i;
            EXPECT_EQ(reply.status, 200);
            if (!c.slowBody.empty()) {
                // Compared inside EXPECT_TRUE so that a failure prints the size and not 8 MiB of
                // text.
                EXPECT_TRUE(reply.body == c.slowBody) << reply.body.size() << " bytes";
            } else {
                // An empty slowBody marks the echo program, whose output is searched for the late
                // body instead of being compared as a whole.
                EXPECT_NE(reply.body.find("body=late"), std::string::npos) << reply.body;
            }
        }
    }
}

}  // namespace
