#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"
#include "tests/foundation/process_stat.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ConnectionLimitsTest = ServerTest;
using Clients = std::vector<std::unique_ptr<RawHttpClient>>;

const char* kKeepAlive = "Connection: Keep-Alive\r\n";

// User and system CPU time the process has used so far, in seconds.
double cpuSeconds(int pid)
{
    ProcessStat stat;
    return readProcessStat(pid, stat) ? stat.cpuSeconds : -1;
}

// The process's open descriptors whose numbers lie below the limit.
int openDescriptors(int pid, int below = 1 << 30)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::stoi(entry.path().filename().string()) < below)
            ++count;
    }
    return error ? -1 : count;
}

// The answer past a limit: 503 with "Retry-After: 2", and the connection closed.
void expectServiceUnavailable(RawHttpClient& client)
{
    HttpReply refused;
    ASSERT_TRUE(client.readReply(refused));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("Retry-After"), "2");
    EXPECT_EQ(refused.header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
}

// One more connection from the client: its first request gets 503.
void expectANewConnectionRefused(int port, const std::string& host)
{
    RawHttpClient refused(port);
    ASSERT_TRUE(refused.send(httpRequest("GET", "/page.html", host, kKeepAlive)));
    expectServiceUnavailable(refused);
}

Clients connectMany(int port, int count)
{
    Clients clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<RawHttpClient>(port));
    return clients;
}

// Keep-alive GETs of the path on every client; how many got 200 with the body.
int servedOnEach(Clients& clients, const std::string& host, const std::string& path, const std::string& body,
                 std::chrono::milliseconds limit = 10s)
{
    for (auto& client : clients) {
        if (!client->send(httpRequest("GET", path, host, kKeepAlive)))
            return 0;
    }
    int served = 0;
    for (auto& client : clients) {
        HttpReply reply;
        if (client->readReply(reply, false, limit) && reply.status == 200 && reply.body == body)
            ++served;
    }
    return served;
}

// A fresh connection gets the page within the limit; tried again while the
// server still frees what an earlier client held.
bool servesANewClient(int port, const std::string& host, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = Clock::now() + limit;
    do {
        RawHttpClient client(port);
        HttpReply reply;
        if (client.send(httpRequest("GET", "/page.html", host)) && client.readReply(reply, false, 1s) &&
            reply.status == 200)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return false;
}

TEST_F(ConnectionLimitsTest, ConnectionsPastMaxOpenConnectionsPerIpGet503AndRetryAfter)
{
    ASSERT_TRUE(startStandard("MaxOpenConnectionsPerIP 2\n"));
    Clients first = connectMany(server.port(), 2);
    ASSERT_EQ(servedOnEach(first, wwwHost(), "/page.html", "<p>www page</p>\n"), 2);

    expectANewConnectionRefused(server.port(), wwwHost());
    // The two within the limit are not touched.
    EXPECT_EQ(servedOnEach(first, wwwHost(), "/data.bin", dataFileContent()), 2);
}

// The limit counts a client's connections in the order they were accepted,
// whatever order their threads start in.
TEST_F(ConnectionLimitsTest, ConnectionsPerClientAreCountedInTheOrderTheyOpened)
{
    ASSERT_TRUE(startStandard("MaxOpenConnectionsPerIP 3\n"));
    const std::vector<int> wanted = {200, 200, 200, 503, 503};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Clients clients;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            clients.push_back(std::make_unique<RawHttpClient>(server.port()));
            std::this_thread::sleep_for(20ms);
        }
        std::vector<int> seen;
        for (auto& client : clients) {
            HttpReply reply;
            const bool answered =
                client->send(httpRequest("GET", "/page.html", wwwHost())) && client->readReply(reply);
            seen.push_back(answered ? reply.status : 0);
        }
        ASSERT_EQ(seen, wanted);
        // Each ends for the server too before the next round counts again.
        for (auto& client : clients) {
            client->shutdownSend();
            EXPECT_TRUE(client->closedByServer());
        }
        std::this_thread::sleep_for(50ms);
    }
}

TEST_F(ConnectionLimitsTest, AKeptConnectionThatClosesGivesItsPlaceBackOnce)
{
    ASSERT_TRUE(startStandard("MaxOpenConnectionsPerIP 3\n"));
    Clients kept = connectMany(server.port(), 3);
    ASSERT_EQ(servedOnEach(kept, wwwHost(), "/page.html", "<p>www page</p>\n"), 3);
    expectANewConnectionRefused(server.port(), wwwHost());

    kept.erase(kept.begin());
    // Once the server has seen the close, a new connection takes the place.
    std::unique_ptr<RawHttpClient> newcomer;
    HttpReply reply;
    for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
        // A try that was refused counts until the server has seen it go.
        newcomer.reset();
        std::this_thread::sleep_for(50ms);
        newcomer = std::make_unique<RawHttpClient>(server.port());
        if (newcomer->send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)) && newcomer->readReply(reply) &&
            reply.status == 200)
            break;
    }
    ASSERT_EQ(reply.status, 200) << "the closed connection's place did not come back";
    // Given back once only: the next one is past the limit again.
    expectANewConnectionRefused(server.port(), wwwHost());
    kept.push_back(std::move(newcomer));
    EXPECT_EQ(servedOnEach(kept, wwwHost(), "/data.bin", dataFileContent()), 3);
}

TEST_F(ConnectionLimitsTest, RequestsPastMaxRequestsPerResourcePerIpGet503AndRetryAfter)
{
    ASSERT_TRUE(startStandard("MaxRequestsPerResourcePerIP 1\n"));
    const std::string started = server.root() + "/started";
    const std::string go = server.root() + "/go";
    // Runs until the test lets it end (or ten seconds have passed), so its
    // request stays counted meanwhile.
    server.writeFile("cgi-bin/hold.sh",
                     "#!/bin/sh\ntouch '" + started + "'\ni=0\nwhile [ ! -e '" + go +
                         "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done\n"
                         "printf 'Content-Type: text/plain\\n\\nheld'\n",
                     0755);
    RawHttpClient holder(server.port());
    ASSERT_TRUE(holder.send(httpRequest("GET", "/cgi-bin/hold.sh", wwwHost())));
    ASSERT_TRUE(server.waitForFile("started"));

    RawHttpClient second(server.port());
    ASSERT_TRUE(second.send(httpRequest("GET", "/cgi-bin/hold.sh", wwwHost(), kKeepAlive)));
    expectServiceUnavailable(second);
    // The limit is per path: another one is served meanwhile.
    EXPECT_TRUE(servesANewClient(server.port(), wwwHost(), 1s));

    server.writeFile("go", "");
    HttpReply held;
    ASSERT_TRUE(holder.readReply(held));
    EXPECT_EQ(held.status, 200);
    EXPECT_EQ(held.body, "held");
}

TEST_F(ConnectionLimitsTest, AClientPastMaxClientsIsClosedUnansweredAndItsSlotComesBack)
{
    ASSERT_TRUE(startStandard("MaxClients 2\nLogLevel DEBUG\n"));
    Clients first = connectMany(server.port(), 2);
    ASSERT_EQ(servedOnEach(first, wwwHost(), "/page.html", "<p>www page</p>\n"), 2);

    // Refused at the accept, before a byte is read: nothing comes back.
    RawHttpClient third(server.port());
    ASSERT_TRUE(third.connected());
    std::string extra;
    EXPECT_TRUE(third.closedByServer(extra));
    EXPECT_EQ(extra, "");
    EXPECT_TRUE(server.waitForText("logs/system.log", "Client connection rejected, too many clients"));
    EXPECT_EQ(servedOnEach(first, wwwHost(), "/data.bin", dataFileContent()), 2);

    // A connection that ended frees its slot for the next client.
    first.pop_back();
    EXPECT_TRUE(servesANewClient(server.port(), wwwHost()));
}

TEST_F(ConnectionLimitsTest, AThousandKeepAliveConnectionsAreServedAtOnce)
{
    constexpr int connections = 1000;
    // This process holds one descriptor per connection too.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t wanted = connections + 200;
    if (files.rlim_cur < wanted && files.rlim_max >= wanted) {
        files.rlim_cur = wanted;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    if (files.rlim_cur < wanted)
        GTEST_SKIP() << "only " << files.rlim_cur << " descriptors allowed";
    // The first connections served wait for the whole first round: on a
    // loaded machine that may pass the default idle time-out of 10 s.
    ASSERT_TRUE(startStandard("MaxClients 1100\nMaxOpenConnectionsPerIP 1100\nMaxRequestsPerResourcePerIP 0\n"
                              "ConnectionIdleTimeout 60\n"));
    const auto begin = Clock::now();
    Clients clients = connectMany(server.port(), connections);
    ASSERT_EQ(std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->connected(); }),
              connections);
    // Two rounds: the second runs on the connections the first kept open.
    EXPECT_EQ(servedOnEach(clients, wwwHost(), "/page.html", "<p>www page</p>\n", 20s), connections);
    EXPECT_EQ(servedOnEach(clients, wwwHost(), "/data.bin", dataFileContent(), 20s), connections);
    EXPECT_LT(Clock::now() - begin, 30s);
}

// With no descriptor left, the listener stays readable and every accept
// fails: it must rest between tries, and serve again once descriptors are free.
TEST_F(ConnectionLimitsTest, RunningOutOfDescriptorsPausesTheListenerInsteadOfSpinning)
{
#ifdef LWWS_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    ASSERT_TRUE(startStandard("MaxClients 1000\nMaxOpenConnectionsPerIP 1000\n"));
    const int pid = server.pid();
    // Once served, the page is in the cache and the request log is open: the
    // descriptors left over go to connections alone.
    ASSERT_TRUE(servesANewClient(server.port(), wwwHost()));
    rlimit old{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
    const int spare = 8;
    const int inUse = openDescriptors(pid);
    ASSERT_GT(inUse, 0);
    rlimit low{static_cast<rlim_t>(inUse + spare), old.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0);

    Clients clients = connectMany(server.port(), 3 * spare);
    for (auto& client : clients)
        ASSERT_TRUE(client->send(httpRequest("GET", "/page.html", wwwHost(), kKeepAlive)));
    // Out once every number below the limit is taken (a connection that ends
    // meanwhile frees one for a moment only).
    const int limit = static_cast<int>(low.rlim_cur);
    const auto deadline = Clock::now() + 5s;
    bool ranOut = false;
    while (!(ranOut = openDescriptors(pid, limit) >= limit) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ranOut) << "the server did not run out";

    std::this_thread::sleep_for(100ms);
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(1s);
    const double used = cpuSeconds(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, 0.3) << "CPU seconds in one second out of descriptors";

    // The answers of the connections it took are there by now.
    int served = 0;
    for (auto& client : clients) {
        HttpReply reply;
        if (client->readReply(reply, false, 20ms) && reply.status == 200)
            ++served;
    }
    EXPECT_GT(served, 0);
    EXPECT_LT(served, static_cast<int>(clients.size()));

    clients.clear();
    EXPECT_TRUE(servesANewClient(server.port(), wwwHost()));
}

}  // namespace
