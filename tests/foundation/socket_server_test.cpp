/*
 * Drives an echo server over loopback through its accept loop: taking clients up to a limit,
 * turning others away, failing to bind or accept, and shutting down. In most tests startListening
 * comes first, clients then prove by an echo that they are being served, and the server's
 * counters, log and final result are checked at the end. Those counters are written by the
 * server's threads, so tests read them through atomics or under the server's lock, and poll where
 * a change comes later.
 */
#include "foundation/socket_server.h"

#include <gtest/gtest.h>
#include <memory>

#include "listening_socket.h"
#include "socket_fixture.h"

namespace {

// Sends a line and expects it echoed back.
bool echoes(LoopbackClient& client, const std::string& text)
{
    // The text is compared after a single read, which suits the short words used here.
    return client.sendText(text) && client.receiveText() == text;
}

}  // namespace

TEST(SocketServer, AcceptsUpToTheClientLimitAndReusesFreedSlots)
{
    LogCapture log;
    EchoServer server;
    server.maxClients = 2;
    std::uint16_t port = server.startListening();
    ASSERT_NE(port, 0);

    LoopbackClient first(port), second(port);
    // A finished connect shows only that the system queued the client. The echoes that follow show
    // that the server has accepted it and made its connection, which inspect and the limit check
    // rely on.
    ASSERT_TRUE(first.connected && second.connected);
    EXPECT_TRUE(echoes(first, "one"));
    EXPECT_TRUE(echoes(second, "two"));
    std::string peerText;
    std::uint32_t localPort = 0;
    // Index 0 is the first connection made. Its fields are copied out because the reference may be
    // used only while inspect holds the lock.
    ASSERT_TRUE(server.inspect(0, [&](EchoConnection& conn) {
        peerText = conn.peer.text;
        localPort = conn.local.port;
    }));
    EXPECT_EQ(peerText, "127.0.0.1");
    EXPECT_EQ(localPort, port);

    // The limit is reached: the next client is accepted and closed at once.
    LoopbackClient third(port);
    EXPECT_TRUE(third.seesClose());
    EXPECT_TRUE(log.holds("] Client connection rejected, too many clients {DEBUG} \r\n")) << log.text();
    // Still 2, so the third client was turned away before createConnection was called.
    EXPECT_EQ(server.madeCount(), 2u);

    // A connection that ended frees its slot for the very next client.
    first.socket.close();
    ereturnvalue firstResult = rvUnknown;
    // Closing the client's socket ends the connection's thread a little later. The fourth client
    // must wait for that, or it would find both slots taken and be rejected.
    ASSERT_TRUE(eventually([&] {
        bool ended = false;
        server.inspect(0, [&](EchoConnection& conn) {
            ended = conn.getState() == threadEnded;
            firstResult = conn.lastResult;
        });
        return ended;
    }));
    EXPECT_EQ(firstResult, rvClosed);
    LoopbackClient fourth(port);
    EXPECT_TRUE(echoes(fourth, "four"));
    EXPECT_EQ(server.destroyed, 1);  // purged before the count
    // A deleted connection leaves an empty place in the list, so the count of those made goes on
    // to 3 while one is destroyed.
    EXPECT_EQ(server.madeCount(), 3u);

    server.requestStop();
    EXPECT_EQ(server.waitStatus(), rvComplete);
}

TEST(SocketServer, ClientWithoutAConnectionObjectIsClosed)
{
    EchoServer server;
    server.refuseConnections = true;
    std::uint16_t port = server.startListening();
    ASSERT_NE(port, 0);
    LoopbackClient refused(port);
    EXPECT_TRUE(refused.seesClose());
    // Accepting goes on after a refusal, so the next client is served by the same server.
    server.refuseConnections = false;
    LoopbackClient served(port);
    EXPECT_TRUE(echoes(served, "x"));
}

TEST(SocketServer, BindFailuresEndTheThreadWithStatusComplete)
{
    // Keeps listening throughout the test, which holds its port occupied for the later cases.
    EchoServer taken;
    std::uint16_t takenPort = taken.startListening();
    ASSERT_NE(takenPort, 0);

    struct Case {
        const char* address;
        std::int32_t port;
        const char* line;
        const char* reason;  // for the owner's own report
    };
    const Case cases[] = {
        {"not.an.address", 0, "] Bind. Socket error: EADDRNOTAVAIL; thread[0] socket[",
         "Cannot assign requested address"},
        {"127.0.0.1", takenPort, "] Bind. Socket error: EADDRINUSE; thread[0] socket[", "Address already in use"},
        // any address and one address
        {"", takenPort, "] Bind. Socket error: EADDRINUSE; thread[0] socket[", "Address already in use"},
    };
    EXPECT_EQ(taken.failureReason(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        LogCapture log;
        EchoServer server;
        server.bindAddress = c.address;
        server.setPort(c.port);
        ASSERT_EQ(server.start(), rvOK);
        // waitStatus gives rvOK once a server listens, so rvComplete here means the thread gave up
        // before that.
        EXPECT_EQ(server.waitStatus(), rvComplete);
        // The status can be reported before the thread has fully ended, so the state is polled
        // before the result is read.
        ASSERT_TRUE(eventually([&] { return server.getState() == threadEnded; }));
        EXPECT_EQ(server.getResult(), rvOSNetworkError);
        EXPECT_TRUE(log.holds(c.line)) << log.text();
        EXPECT_EQ(server.failureReason(), c.reason);
    }
}

TEST(SocketServer, ASocketThatStopsListeningEndsTheThreadAndItsClients)
{
    LogCapture log;
    EchoServer server;
    // Makes the ending thread delete its clients, which the count of 1 below depends on.
    server.deleteClientsAtEnd = true;
    std::uint16_t port = server.startListening();
    ASSERT_NE(port, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(echoes(client, "before"));

    // The listener is readable for ever now, and every accept fails.
    ASSERT_TRUE(shutDownListeningSocket(port));
    ASSERT_TRUE(eventually([&] { return server.getState() == threadEnded; }));
    EXPECT_EQ(server.waitStatus(), rvComplete);
    EXPECT_EQ(server.getResult(), rvOSNetworkError);
    EXPECT_TRUE(client.seesClose());
    EXPECT_EQ(server.destroyed, 1);
    const std::string line = "] Accept Clients select. Socket error: EINVAL; thread[";
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    // The first and last match are the same position, so the line occurs exactly once. A loop that
    // kept retrying on the readable listener would repeat it.
    EXPECT_EQ(log.text().find(line), log.text().rfind(line)) << "logged more than once";
}

TEST(SocketServer, StopEndsIdleConnectionsWithinASecondOrSo)
{
    // Connections wait for data in two ways, with and without a select first, and a stop must
    // reach idle ones in both.
    for (bool selectBeforeReceive : {false, true}) {
        SCOPED_TRACE(selectBeforeReceive);
        auto server = std::make_unique<EchoServer>();
        server->deleteClientsAtEnd = true;
        server->selectBeforeReceive = selectBeforeReceive;
        std::uint16_t port = server->startListening();
        ASSERT_NE(port, 0);
        std::vector<std::unique_ptr<LoopbackClient>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<LoopbackClient>(port));
            ASSERT_TRUE(echoes(*clients.back(), "idle"));
        }

        auto began = std::chrono::steady_clock::now();
        server->requestStop();
        EXPECT_EQ(server->waitStatus(), rvComplete);
        ASSERT_TRUE(eventually([&] { return server->getState() == threadEnded; }));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
        EXPECT_EQ(server->destroyed, 3);  // asked to stop, waited for, then deleted
        EXPECT_EQ(server->getResult(), rvOK);
        for (auto& client : clients)
            EXPECT_TRUE(client->seesClose());
        server.reset();
    }
}

TEST(SocketServer, DeletingTheServerStopsEveryClient)
{
    auto server = std::make_unique<EchoServer>();
    std::uint16_t port = server->startListening();
    ASSERT_NE(port, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(echoes(client, "hello"));
    std::atomic<int>* destroyed = &server->destroyed;
    auto began = std::chrono::steady_clock::now();
    // The counter lives inside the server, so it must be read before reset. It is 0 because the
    // client was still connected, which leaves its ending to the server's destructor.
    int before = *destroyed;
    server.reset();
    EXPECT_EQ(before, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
    EXPECT_TRUE(client.seesClose());
}
