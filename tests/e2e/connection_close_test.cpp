#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* kKeepAlive = "Connection: Keep-Alive\r\n";

// How a connection ends: no answer is lost to the client's end of input,
// nor to a reset when the server closes while the client still sends.
class ConnectionCloseTest : public ServerTest {
protected:
    ::testing::AssertionResult startWithFiles()
    {
        writeStandardSite(server);
        server.writeFile("htdocs/www/1k.txt", oneK);
        server.writeFile("htdocs/www/1m.bin", oneM);
        server.setConfig(standardConfig());
        return server.start();
    }

    const std::string oneK = std::string(1024, 'k');
    const std::string oneM = std::string(1024 * 1024, 'm');
};

TEST_F(ConnectionCloseTest, RequestsThatArriveWithTheHalfCloseAreAnswered)
{
    ASSERT_TRUE(startWithFiles());
    const std::string host = wwwHost();
    struct Case {
        std::string what;
        std::string sent;  // then at once the end of input
        std::vector<int> statuses;
    };
    const std::vector<Case> cases = {
        {"one request", httpRequest("GET", "/1k.txt", host), {200}},
        {"one asking to stay open", httpRequest("GET", "/1k.txt", host, kKeepAlive), {200}},
        {"pipelined", httpRequest("GET", "/1k.txt", host, kKeepAlive) + httpRequest("GET", "/missing", host, kKeepAlive) +
                          httpRequest("GET", "/1k.txt", host),
         {200, 404, 200}},
        {"a whole one and a part", httpRequest("GET", "/1k.txt", host, kKeepAlive) + "GET /1k.txt HTTP/1.1\r\nHo",
         {200}},
        {"only a part", "GET /1k.txt HTTP/1.1\r\nHost: " + host + "\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(c.sent));
        ASSERT_TRUE(client.shutdownSend());
        for (int status : c.statuses) {
            HttpReply reply;
            ASSERT_TRUE(client.readReply(reply, false, 5s)) << "an answer was lost";
            EXPECT_EQ(reply.status, status);
            if (status == 200) {
                EXPECT_EQ(reply.body, oneK);
            }
        }
        EXPECT_TRUE(client.closedByServer());
    }
}

TEST_F(ConnectionCloseTest, AClosingAnswerIsNotCutOffByWhatTheClientSendsAfterIt)
{
    ASSERT_TRUE(startWithFiles());
    const std::string host = wwwHost();
    struct Case {
        std::string what;
        std::string request;  // its answer closes the connection
        std::string later;    // sent 10 ms later, before anything is read
        int status;
        std::size_t bodySize;  // 0: not checked
    };
    const std::vector<Case> cases = {
        {"a blank line after a large answer", httpRequest("GET", "/1m.bin", host), "\r\n", 200, oneM.size()},
        {"a request after a large answer", httpRequest("GET", "/1m.bin", host), httpRequest("GET", "/1k.txt", host),
         200, oneM.size()},
        {"a request after an error page", httpRequest("GET", "/private/secret.html", host, kKeepAlive),
         httpRequest("GET", "/1k.txt", host), 401, 0},
        {"a request after a program's answer", httpRequest("GET", "/cgi-bin/echo.sh", host, kKeepAlive),
         httpRequest("GET", "/1k.txt", host), 200, 0},
        // The client says it sends nothing more: closed without a wait, and
        // still not cut off while the client reads it late.
        {"a large answer to a request that asked to close",
         httpRequest("GET", "/1m.bin", host, "Connection: close\r\n"), "", 200, oneM.size()},
    };
    // A reset loses the answer nearly every time; a few rounds make sure.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + ", round " + std::to_string(round));
            RawHttpClient client(server.port());
            ASSERT_TRUE(client.send(c.request));
            std::this_thread::sleep_for(10ms);
            if (!c.later.empty())
                client.send(c.later);
            // Long enough for a reset to arrive before the answer is read.
            std::this_thread::sleep_for(50ms);
            HttpReply reply;
            ASSERT_TRUE(client.readReply(reply, false, 5s)) << "the answer was cut off";
            EXPECT_EQ(reply.status, c.status);
            if (c.bodySize > 0) {
                EXPECT_EQ(reply.body.size(), c.bodySize);
            }
        }
    }
}

TEST_F(ConnectionCloseTest, AnAnswerThatNeedsNoBodyComesBeforeTheBodyAndCloses)
{
    ASSERT_TRUE(startWithFiles());
    const std::string body = "Content-Length: 50000000\r\n";
    struct Case {
        std::string what;
        std::string method;
        std::string path;
        std::string host;
        int status;
    };
    const std::vector<Case> cases = {
        // A static file takes GET and HEAD only.
        {"a static file", "POST", "/1k.txt", wwwHost(), 400},
        {"a folder", "POST", "/", wwwHost(), 400},
        {"a missing file", "POST", "/missing.txt", wwwHost(), 404},
        {"a file behind a login", "POST", "/private/secret.html", wwwHost(), 401},
        {"a folder no rule covers", "POST", "/outside/x.html", wwwHost(), 403},
        {"a method the site does not take", "PUT", "/1k.txt", wwwHost(), 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.port());
        // The body never comes: the answer must not wait for it.
        ASSERT_TRUE(client.send(httpRequest(c.method, c.path, c.host, kKeepAlive + body)));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply, false, 2s)) << "the answer waited for the body";
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("Connection"), "close");
    }
    // A program reads the body: its answer waits for it.
    RawHttpClient program(server.port());
    ASSERT_TRUE(program.send(httpRequest("POST", "/cgi-bin/echo.sh", wwwHost(), "Content-Length: 4\r\n")));
    HttpReply reply;
    EXPECT_FALSE(program.readReply(reply, false, 300ms));
    ASSERT_TRUE(program.send("data"));
    ASSERT_TRUE(program.readReply(reply));
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("data"), std::string::npos);
}

TEST_F(ConnectionCloseTest, TheWaitAfterAClosingAnswerEndsWhenTheClientClosesOrAStopComes)
{
    ASSERT_TRUE(startWithFiles());
    {
        // The client reads its answer and closes: the server closes at once.
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", "/1k.txt", wwwHost()) + "\r\n"));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        ASSERT_TRUE(client.shutdownSend());
        const auto begun = Clock::now();
        EXPECT_TRUE(client.closedByServer(1s));
        EXPECT_LT(Clock::now() - begun, 500ms);
    }
    // A client that keeps sending after its answer holds the wait; a stop
    // ends it without waiting for the client.
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send(httpRequest("GET", "/1k.txt", wwwHost())));
    HttpReply reply;
    ASSERT_TRUE(client.readReply(reply));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(client.send("x"));
    }
    const auto stopped = Clock::now();
    EXPECT_EQ(server.stop(SIGTERM, 10s), 0);
    EXPECT_LT(Clock::now() - stopped, 4s);
}

}  // namespace
