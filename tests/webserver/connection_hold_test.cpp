#include "webserver/body_memory.h"
#include "webserver/http_listener.h"
#include "webserver/lingering_closer.h"

#include "tests/webserver/loopback_server_fixture.h"
#include "tests/webserver/server_process_fixture.h"
#include "tests/webserver/system_log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clients = std::vector<std::unique_ptr<sWireClient>>;

// The resident memory of this process in bytes.
[[maybe_unused]] long long residentBytes()
{
    std::ifstream in("/proc/self/statm");
    long long total = 0;
    long long resident = 0;
    in >> total >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// What no client may do: hold a connection for ever before its first
// request, or make the server hold its bodies without bound.
class ConnectionHoldTest : public LoopbackServerTest {
protected:
    void SetUp() override { writeDocument("a.txt", "alpha"); }
    void TearDown() override
    {
        LoopbackServerTest::TearDown();
        sHTTPBodyMemory::instance().setLimit(bodyMemoryLimitBytes);
    }

    // The listener with a head time-out short enough for a test.
    void startWithHeadTimeout(const std::string& config, std::int64_t millis)
    {
        auto own = std::make_unique<sHTTPSecServerListener>();
        own->headTimeout = sXPTimeSpanMillis(millis);
        listener = std::move(own);
        start(config);
    }

    Clients connectMany(int count) const
    {
        Clients clients;
        for (int i = 0; i < count; ++i)
            clients.push_back(connect());
        return clients;
    }
};

TEST_F(ConnectionHoldTest, NoClientHoldsAConnectionWithoutSendingAWholeHeadInTime)
{
    SystemLogCapture log;
    // Twenty slots for the clients that never finish a head, one for a kept connection.
    startWithHeadTimeout(siteConfig("MaxClients 21\n"), 1000);
    auto kept = connect();
    ASSERT_TRUE(kept->send(get("/a.txt")));
    ASSERT_TRUE(kept->read());
    // Silent ones, ones that sent part of a head, and ones that trickle a header.
    Clients silent = connectMany(7);
    Clients partial = connectMany(7);
    Clients trickling = connectMany(6);
    for (auto& client : partial)
        ASSERT_TRUE(client->send("GET /a.txt HTTP/1.1\r\nHo"));
    for (auto& client : trickling)
        ASSERT_TRUE(client->send("GET /a.txt HTTP/1.1\r\nX-Slow: "));
    std::this_thread::sleep_for(100ms);
    auto shutOut = connect();
    EXPECT_TRUE(shutOut->closedBy(1000)) << "every slot should be taken";

    for (int step = 0; step < 25; ++step) {
        std::this_thread::sleep_for(100ms);
        for (auto& client : trickling)
            client->send("a");
    }
    for (Clients* group : {&silent, &partial, &trickling}) {
        for (auto& client : *group) {
            EXPECT_TRUE(client->endsWithin(1500));
            EXPECT_EQ(client->unread(), "") << "closed without an answer";
        }
    }
    auto next = connect();
    ASSERT_TRUE(next->send(get("/a.txt")));
    auto reply = next->read();
    ASSERT_TRUE(reply) << "the slots come back";
    EXPECT_EQ(reply->status, 200);
    // A connection past its first request keeps its idle time-out.
    ASSERT_TRUE(kept->send(get("/a.txt")));
    reply = kept->read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "alpha");
    EXPECT_EQ(countOf(log.text(), "Request head not received in time {INFO}  <127.0.0.1>"), 20) << log.text();
}

TEST_F(ConnectionHoldTest, BodiesTogetherStayWithinTheirMemory)
{
    constexpr long long mib = 1024 * 1024;
    constexpr int uploads = 10;
    sHTTPBodyMemory::instance().setLimit(64 * mib);
    writeDocument("upload.echo", echoProgram);
    start(siteConfig(echoProgramConfig));
    const std::string half(30'000'000, 'u');
    const std::string head = "POST /upload.echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 60000000\r\n\r\n";
    [[maybe_unused]] const long long baseline = residentBytes();

    Clients clients = connectMany(uploads);
    std::vector<std::thread> senders;
    for (auto& client : clients)
        senders.emplace_back([&client, &head, &half] { client->send(head) && client->send(half); });
    for (auto& sender : senders)
        sender.join();
    int refused = 0;
    for (auto& client : clients) {
        auto reply = client->read(false, 500);
        if (reply && reply->status == 503 && reply->header("Retry-After") == "2")
            ++refused;
    }
    // One body fits the total; every other one would pass it.
    EXPECT_EQ(refused, uploads - 1);
#ifndef LWWS_SANITIZED
    // The sanitizers keep freed blocks or shadow memory resident, so only a
    // plain build shows what the server holds.
    EXPECT_LT(residentBytes() - baseline, 64 * mib + 20 * mib);
#endif
    EXPECT_GT(sHTTPBodyMemory::instance().held(), 0);
    EXPECT_LE(sHTTPBodyMemory::instance().held(), 64 * mib);

    auto other = connect();
    ASSERT_TRUE(other->send(get("/a.txt")));
    auto reply = other->read();
    ASSERT_TRUE(reply) << "a small request is served meanwhile";
    EXPECT_EQ(reply->body, "alpha");

    clients.clear();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sHTTPBodyMemory::instance().held() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sHTTPBodyMemory::instance().held(), 0);
}

TEST_F(ConnectionHoldTest, AClientThatKeepsSendingAfterItsAnswerIsHeldOnlyUntilTheStop)
{
    start(siteConfig());
    auto client = connect();
    ASSERT_TRUE(client->send(get("/a.txt", "")));
    auto reply = client->read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "alpha");
    // The answer closed the connection, but the client goes on sending: its
    // socket lingers, read and emptied, and no connection thread waits for it.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(client->send("more"));
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(sHTTPLingeringCloser::instance().count(), 1u);
    const auto stopped = std::chrono::steady_clock::now();
    listener.reset();
    EXPECT_TRUE(client->endsWithin(1000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1500ms);
    EXPECT_EQ(sHTTPLingeringCloser::instance().count(), 0u);
}

}  // namespace
