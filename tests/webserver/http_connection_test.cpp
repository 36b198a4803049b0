/*
 * Talks to a running listener over loopback sockets and checks how a connection reads requests,
 * answers them and ends. Most tests write documents, call start with a configuration, connect wire
 * clients and read replies one at a time, so bytes left unread or answered twice show up in the
 * next reply. The later ones cover idle time-outs, stopping while clients or programs are still
 * busy, and a thousand connections at once. The last test needs no listener: it drives connection
 * objects directly to check the count of active connections.
 */
#include "webserver/http_connection.h"

#include "tests/webserver/loopback_server_fixture.h"
#include "tests/webserver/system_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The three documents have different bodies, so a reply tells which request it belongs to.
class HttpConnectionTest : public LoopbackServerTest {
protected:
    void SetUp() override
    {
        writeDocument("a.txt", "alpha");
        writeDocument("b.txt", "bravo");
        writeDocument("c.txt", "charlie");
    }
};

TEST_F(HttpConnectionTest, PipelinedRequestsAreAnsweredInOrder)
{
    start(siteConfig());
    auto client = connect();
    // All three requests go out in one send, so the server has to keep what it read beyond the
    // first head for the next request.
    ASSERT_TRUE(client->send(get("/a.txt") + get("/b.txt") + get("/c.txt")));
    for (const char* expected : {"alpha", "bravo", "charlie"}) {
        auto reply = client->read();
        ASSERT_TRUE(reply) << expected;
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, expected);
    }
}

TEST_F(HttpConnectionTest, HeadSplitOverSeveralPacketsIsReadWhole)
{
    start(siteConfig());
    auto client = connect();
    // One connection serves all three cuts, so a byte lost or left over in one round would spoil
    // the next.
    const std::string request = get("/b.txt");
    // Cut inside the request line, inside a header name and just before the empty line.
    for (std::size_t cut : {std::size_t{3}, std::size_t{25}, request.size() - 1}) {
        ASSERT_TRUE(client->send(request.substr(0, cut)));
        // Without the pause the two parts could reach the server in a single read, and nothing
        // would be tested.
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(client->send(request.substr(cut)));
        auto reply = client->read();
        ASSERT_TRUE(reply) << cut;
        EXPECT_EQ(reply->body, "bravo");
    }
}

TEST_F(HttpConnectionTest, BodyArrivingLaterIsNeverReadAsARequest)
{
    start(siteConfig());
    auto client = connect();
    // The body looks like a request of its own.
    const std::string body = get("/b.txt");
    ASSERT_TRUE(client->send("POST /a.txt HTTP/1.1\r\nHost: localhost\r\nConnection: Keep-Alive\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(client->send(body.substr(0, 10)));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(client->send(body.substr(10)));
    auto reply = client->read();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body, "bravo");
    // Whatever the POST was answered with, nothing answers the body.
    if (reply->header("Connection") == "close") {
        EXPECT_TRUE(client->closedBy());
    } else {
        ASSERT_TRUE(client->send(get("/c.txt")));
        auto next = client->read();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->body, "charlie");
    }
}

TEST_F(HttpConnectionTest, ExpectContinueGetsOneInterimAnswerBeforeTheBody)
{
    // Only an answer that reads the body waits for it.
    writeDocument("body.echo", echoProgram);
    start(siteConfig(echoProgramConfig));
    auto client = connect();
    // The odd spelling "100-Continue" checks that the value is compared without regard to case.
    ASSERT_TRUE(client->send("POST /body.echo HTTP/1.1\r\nHost: localhost\r\nExpect: 100-Continue\r\n"
                             "Content-Length: 4\r\n\r\n"));
    auto interim = client->read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->head, "HTTP/1.1 100 Continue");
    // The body comes in two halves, so the echoed "data" also shows that the server waits for all
    // 4 bytes of the Content-Length.
    ASSERT_TRUE(client->send("da"));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(client->send("ta"));
    auto final = client->read();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->status, 200);
    EXPECT_EQ(final->body, "data");
}

TEST_F(HttpConnectionTest, ExpectContinueIsNotSentWhenTheAnswerIsKnown)
{
    struct Case {
        const char* head;
        int status;
    };
    // Each of these is decided from the request line alone: a method not served, a version not
    // served, and a path without its leading slash.
    const Case cases[] = {
        {"PUT /a.txt HTTP/1.1\r\nHost: localhost\r\n", 501},
        {"POST /a.txt HTTP/1.9\r\nHost: localhost\r\n", 505},
        {"POST a.txt HTTP/1.1\r\nHost: localhost\r\n", 400},
    };
    start(siteConfig());
    for (const Case& c : cases) {
        auto client = connect();
        ASSERT_TRUE(client->send(std::string(c.head) + "Expect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
        // An interim answer would arrive first and show here as status 100. The client never sends
        // its 4 body bytes, so the connection can't be used again and has to close.
        auto reply = client->read();
        ASSERT_TRUE(reply) << c.head;
        EXPECT_EQ(reply->status, c.status) << c.head;
        EXPECT_TRUE(client->closedBy()) << c.head;
    }
}

TEST_F(HttpConnectionTest, RequestsTooLargeAreRefusedWith400AndClosed)
{
    struct Case {
        const char* what;
        std::string request;
    };
    std::string manyLines;
    // The 201 lines exceed the limit of 200 by themselves, however many headers the request has
    // besides.
    for (int i = 0; i < 201; ++i)
        manyLines += "X-Line-" + std::to_string(i) + ": x\r\n";
    // 70 KiB in one header pass the 64 KiB for the head. The last case sends only 1000 of its
    // declared 200000 bytes, so the refusal must rest on the Content-Length and not wait for the
    // rest.
    const Case cases[] = {
        {"head over 64 KiB", get("/a.txt", "X-Big: " + std::string(70 * 1024, 'x') + "\r\n")},
        {"more than 200 header lines", get("/a.txt", manyLines)},
        {"body over TCPMaxReceiveSize",
         "POST /a.txt HTTP/1.1\r\nHost: localhost\r\nContent-Length: 200000\r\n\r\n" + std::string(1000, 'b')},
    };
    start(siteConfig("TCPMaxReceiveSize 128"));
    for (const Case& c : cases) {
        auto client = connect();
        ASSERT_TRUE(client->send(c.request)) << c.what;
        auto reply = client->read();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 400) << c.what;
        EXPECT_EQ(reply->header("Connection"), "close") << c.what;
        EXPECT_TRUE(client->closedBy()) << c.what;
    }
}

TEST_F(HttpConnectionTest, MalformedHeadsCloseWithoutAnAnswer)
{
    // In order: no request line, a bare CR inside a header, a blank before the colon, a header
    // without a colon, an unknown transfer coding, and a chunk size that is not hexadecimal.
    const char* const heads[] = {
        "GARBAGE\r\n\r\n",
        "GET /a.txt HTTP/1.1\r\nHost: localhost\rX: y\r\n\r\n",
        "GET /a.txt HTTP/1.1\r\nHost : localhost\r\n\r\n",
        "GET /a.txt HTTP/1.1\r\nNoColonHere\r\n\r\n",
        "POST /a.txt HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n",
        "POST /a.txt HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    start(siteConfig());
    for (const char* head : heads) {
        // A new capture for each head keeps the message of an earlier one from satisfying the
        // search below.
        SystemLogCapture log;
        auto client = connect();
        ASSERT_TRUE(client->send(head));
        EXPECT_TRUE(client->closedBy()) << head;
        EXPECT_EQ(client->unread(), "") << head;
        EXPECT_NE(log.text().find("Request Error: Unknown format"), std::string::npos) << head;
    }
}

TEST_F(HttpConnectionTest, OtherHttpVersionsGet505)
{
    start(siteConfig());
    for (const char* version : {"HTTP/1.2", "HTTP/2.0", "HTTP/0.9"}) {
        auto client = connect();
        // The client asks to keep the connection, and it must be closed all the same.
        ASSERT_TRUE(client->send(get("/a.txt", "Connection: Keep-Alive\r\n", version)));
        auto reply = client->read();
        ASSERT_TRUE(reply) << version;
        EXPECT_EQ(reply->status, 505) << version;
        EXPECT_TRUE(client->closedBy()) << version;
    }
}

TEST_F(HttpConnectionTest, KeepAliveAnswersAreNotHeldBack)
{
    // The limit lies well above the 200 requests sent, so it can't end the connection early.
    start(siteConfig("", "MaxRequestsPerConnection 1000"));
    auto client = connect();
    const auto started = std::chrono::steady_clock::now();
    // A small answer held back for the client's delayed acknowledgement would
    // cost some 40 ms a request.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(client->send(get("/a.txt")));
        auto reply = client->read();
        ASSERT_TRUE(reply) << i;
        ASSERT_EQ(reply->body, "alpha");
    }
    // With 40 ms lost on each request the loop would take 200 * 40 ms = 8 s, far beyond this
    // bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(HttpConnectionTest, FileBodiesArriveWhole)
{
    const auto pattern = [](std::size_t size) {
        std::string text(size, '\0');
        // A cycle of 23 shares no factor with powers of two, so a block of, say, 4096 bytes that
        // is lost, repeated or misplaced changes the text.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 23);
        return text;
    };
    // Held by the file cache (sent from its memory), and too large to hold (read from disk).
    const std::string held = pattern(100 * 1024);
    // The odd 17 bytes make the last piece read from disk a partial one.
    const std::string large = pattern(3 * 1024 * 1024 + 17);
    writeDocument("held.txt", held);
    writeDocument("large.txt", large);
    struct Case {
        std::string request;
        int status;
        std::string body;
    };
    // The two kinds alternate on one connection, so a body of the wrong length would break the
    // answer after it. Range ends are inclusive: 1000000-1000009 is 10 bytes, and -5 means the
    // last five.
    const Case cases[] = {
        {get("/held.txt"), 200, held},
        {get("/large.txt"), 200, large},
        {get("/held.txt"), 200, held},
        {get("/large.txt", "Connection: Keep-Alive\r\nRange: bytes=1000000-1000009\r\n"), 206,
         large.substr(1000000, 10)},
        {get("/held.txt", "Connection: Keep-Alive\r\nRange: bytes=-5\r\n"), 206, held.substr(held.size() - 5)},
    };
    start(siteConfig());
    auto client = connect();
    for (const Case& c : cases) {
        ASSERT_TRUE(client->send(c.request));
        auto reply = client->read();
        ASSERT_TRUE(reply) << c.request;
        EXPECT_EQ(reply->status, c.status) << c.request;
        // A plain comparison keeps a failure from printing megabytes of text.
        EXPECT_TRUE(reply->body == c.body) << c.request;
    }
}

TEST_F(HttpConnectionTest, HeadAnswersCarryTheLengthButNoBody)
{
    start(siteConfig());
    auto client = connect();
    ASSERT_TRUE(client->send("HEAD /a.txt HTTP/1.1\r\nHost: localhost\r\nConnection: Keep-Alive\r\n\r\n"
                             "HEAD /missing.txt HTTP/1.1\r\nHost: localhost\r\nConnection: Keep-Alive\r\n\r\n" +
                             get("/b.txt")));
    // The argument true tells the client that no body follows, although the head names a length.
    auto file = client->read(true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->header("Content-Length"), "5");
    auto missing = client->read(true);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->header("Content-Length"), "");
    // Had either carried a body, this would read it instead of the next answer.
    auto next = client->read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "bravo");
}

// A listener whose connections give up on silence after a second, so the
// 900 seconds before the first request can be tested in a test's time.
class QuickIdleListener : public sHTTPSecServerListener {
public:
    // The accept loop calls the override below: it ends before this object goes.
    ~QuickIdleListener() override { stop(); }

    sXPSocketConnection* createConnection() override
    {
        // The cast relies on the base class creating an sHTTPSecServerConnection. The time-out is
        // set before the connection is handed back to the accept loop.
        auto* connection = static_cast<sHTTPSecServerConnection*>(sHTTPSecServerListener::createConnection());
        if (connection != nullptr)
            connection->idleTimeout = sXPTimeSpanSeconds(1);
        return connection;
    }
};

TEST_F(HttpConnectionTest, SilentClientsAreClosedAfterTheIdleTime)
{
    // The listener has to be in place before start, which configures and runs the one it finds.
    listener = std::make_unique<QuickIdleListener>();
    // This setting covers the client that has already been served; the override above covers the
    // two that never complete a first request.
    start(siteConfig("", "ConnectionIdleTimeout 1"));
    auto silent = connect();
    auto partial = connect();
    // Part of a head must not count as a request and so keep the connection open.
    ASSERT_TRUE(partial->send("GET /a.txt HTTP/1.1\r\n"));
    auto served = connect();
    ASSERT_TRUE(served->send(get("/a.txt")));
    ASSERT_TRUE(served->read());
    const auto started = std::chrono::steady_clock::now();
    for (sWireClient* client : {silent.get(), partial.get(), served.get()})
        EXPECT_TRUE(client->closedBy(4000));
    // The three waits run side by side on the server, so together they stay within the time
    // allowed for one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(HttpConnectionTest, StoppingEndsIdleConnectionsPromptly)
{
    start(siteConfig());
    std::vector<std::unique_ptr<sWireClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(connect());
        // Clients 0, 2 and 4 wait between requests, while 1 and 3 have not sent anything yet;
        // stopping must end both kinds.
        if (i % 2 == 0) {
            ASSERT_TRUE(clients.back()->send(get("/a.txt")));
            ASSERT_TRUE(clients.back()->read());
        }
    }
    const auto started = std::chrono::steady_clock::now();
    // Destroying the listener stops the server, and the time this takes is what the test measures.
    listener.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    for (auto& client : clients)
        EXPECT_TRUE(client->closedBy(1000));
}

TEST_F(HttpConnectionTest, StoppingInterruptsARunningCgiProgram)
{
    // The program would run for 20 s and its time-out is 60 s, so an end within 4 s can only come
    // from the stop.
    writeDocument("slow.slow", "sleep 20\n");
    start(siteConfig("CGITimeOut 60\nAddType text/plain txt\nAddType application/x-slow slow\n"
                     "Action application/x-slow /bin/sh\nActionInterface application/x-slow EXECL\n"));
    auto client = connect();
    ASSERT_TRUE(client->send(get("/slow.slow")));
    // Gives the server time to start the program; stopping earlier would not meet it running.
    std::this_thread::sleep_for(300ms);
    const auto started = std::chrono::steady_clock::now();
    listener.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    // An error answer for the cut-off program may come first; the end must come.
    EXPECT_TRUE(client->endsWithin(1000));
}

TEST_F(HttpConnectionTest, ThousandKeepAliveConnectionsAreServed)
{
    constexpr int connections = 1000;
    // All from one address, and all for the same two paths at once.
    start(siteConfig("", "MaxRequestsPerResourcePerIP 0"));
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<sWireClient>> clients;
    for (int i = 0; i < connections; ++i)
        clients.push_back(connect());
    for (int round = 0; round < 2; ++round) {
        // Every client sends before any reply is read, so all the requests are pending together.
        // The second round asks for another document, so a late answer from the first can't pass
        // for a new one.
        for (auto& client : clients)
            ASSERT_TRUE(client->send(get(round == 0 ? "/a.txt" : "/b.txt")));
        int served = 0;
        for (auto& client : clients) {
            auto reply = client->read(false, 20000);
            if (reply && reply->status == 200 && reply->body == (round == 0 ? "alpha" : "bravo"))
                ++served;
        }
        EXPECT_EQ(served, connections) << "round " << round;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

}  // namespace

namespace {

int activeConnections()
{
    std::map<std::string, int> counters;
    sHTTPServerStats::instance()->exportCounters(counters);
    // A counter that was not exported reads as 0, because the map's operator[] creates a missing
    // entry with that value.
    return counters["numActiveConnections"];
}

// Counted as the listener accepts it, a connection gives its count back once,
// also when its thread never runs (refused options, a thread that cannot start).
TEST(HttpConnectionCountTest, AConnectionIsCountedOnceFromItsAcceptToItsEnd)
{
    // The statistics are shared by the whole process, so the test compares with the count it found
    // and not with 0.
    const int before = activeConnections();
    {
        sHTTPSecServerConnection neverStarted;
        neverStarted.accepted();
        EXPECT_EQ(activeConnections(), before + 1);
        ASSERT_TRUE(neverStarted.clientRecord);
        // The thread was never started, so leaving this block, and with it the destructor, has to
        // give the count back.
        EXPECT_EQ(neverStarted.clientRecord->activeConnections, 1);
    }
    EXPECT_EQ(activeConnections(), before);
    {
        // No socket: the thread ends at once, and gives the count back then.
        sHTTPSecServerConnection ran;
        ran.accepted();
        ASSERT_EQ(ran.start(), rvOK);
        // Polls for at most 200 * 5 ms = 1 s, so a thread that never ends fails the check below
        // and doesn't hang the test.
        for (int i = 0; i < 200 && ran.getState() != threadEnded; ++i)
            std::this_thread::sleep_for(5ms);
        // The object still exists here, so the count came back from the ending thread. The same
        // check after the block shows that the destructor doesn't give it back a second time.
        EXPECT_EQ(activeConnections(), before);
    }
    EXPECT_EQ(activeConnections(), before);
    // Comes last, when both connections that used the statistics are gone.
    sHTTPServerStats::destroyInstance();
}

}  // namespace
