#include "platform/os_socket.h"

#include "platform/os_socket_errors.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <thread>

namespace {

const std::uint32_t loopback = htonl(INADDR_LOOPBACK);

bool closeOnExec(const sOSSocket& s)
{
    return (fcntl(s.handle(), F_GETFD) & FD_CLOEXEC) != 0;
}

// A listener on 127.0.0.1 at a port of the system's choice.
struct Listener {
    sOSSocket socket = sOSSocket::createStream();
    std::uint16_t port = 0;

    Listener()
    {
        EXPECT_TRUE(socket.setReuseAddress());
        EXPECT_TRUE(socket.bind({loopback, 0}));
        EXPECT_TRUE(socket.listen(5));
        sOSSocketAddress local;
        EXPECT_TRUE(socket.localAddress(local));
        port = local.port;
    }
};

// A connected pair: client and the accepted end.
struct Pair {
    Listener listener;
    sOSSocket client = sOSSocket::createStream();
    sOSSocket server;
    sOSSocketAddress peer;

    Pair()
    {
        EXPECT_TRUE(client.connect({loopback, listener.port}));
        server = listener.socket.accept(peer);
        EXPECT_TRUE(server.isValid());
    }
};

}  // namespace

TEST(OsSocket, AcceptsOverLoopbackWithAddressesAndCloseOnExec)
{
    Pair pair;
    EXPECT_NE(pair.listener.port, 0);
    sOSSocketAddress clientLocal, serverLocal, clientPeer;
    ASSERT_TRUE(pair.client.localAddress(clientLocal));
    ASSERT_TRUE(pair.server.localAddress(serverLocal));
    ASSERT_TRUE(pair.client.peerAddress(clientPeer));
    EXPECT_EQ(pair.peer.ip, loopback);
    EXPECT_EQ(pair.peer.port, clientLocal.port);
    EXPECT_EQ(serverLocal.port, pair.listener.port);
    EXPECT_EQ(clientPeer.port, pair.listener.port);
    EXPECT_TRUE(closeOnExec(pair.listener.socket));
    EXPECT_TRUE(closeOnExec(pair.client));
    EXPECT_TRUE(closeOnExec(pair.server));
}

TEST(OsSocket, AnAcceptedSocketBeginsWithTheListenersReceiveTimeout)
{
    Listener listener;
    ASSERT_TRUE(listener.socket.setAcceptedReceiveTimeout(200));
    sOSSocket client = sOSSocket::createStream();
    ASSERT_TRUE(client.connect({loopback, listener.port}));
    sOSSocketAddress peer;
    sOSSocket server = listener.socket.accept(peer);
    ASSERT_TRUE(server.isValid());
    // A plain receive sets no time-out of its own: only the inherited one
    // ends it. Should none be there, the client's close ends it instead.
    std::promise<void> received;
    std::thread closer([&client, done = received.get_future()] {
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::timeout)
            client.shutdownSend();
    });
    const auto begun = std::chrono::steady_clock::now();
    char data[4];
    const long got = server.receive(data, sizeof data);
    const auto waited = std::chrono::steady_clock::now() - begun;
    received.set_value();
    closer.join();
    EXPECT_EQ(got, -1);
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(OsSocket, WaitsReceivesAndSeesTheClose)
{
    Pair pair;
    EXPECT_EQ(pair.server.waitReadable(0), eOSWait::timedOut);
    ASSERT_EQ(pair.client.send("hello", 5), 5);
    EXPECT_EQ(pair.server.waitReadable(1000), eOSWait::ready);
    char data[16];
    EXPECT_EQ(pair.server.receive(data, sizeof data), 5);
    EXPECT_EQ(std::string(data, 5), "hello");
    pair.client.close();
    EXPECT_EQ(pair.server.waitReadable(1000), eOSWait::ready);
    EXPECT_EQ(pair.server.receive(data, sizeof data), 0);
}

TEST(OsSocket, SendNeverBlocksOnAFullBuffer)
{
    Pair pair;
    ASSERT_TRUE(pair.server.setSendBufferSize(4096));
    std::string chunk(65536, 'x');
    // The kernel may still move queued bytes into the peer's growing receive
    // buffer after a send has answered 0, so fill again until both are full.
    eOSWait writable = eOSWait::ready;
    for (int attempt = 0; attempt < 200 && writable != eOSWait::timedOut; ++attempt) {
        long sent = 1;
        int rounds = 0;
        while (sent > 0 && rounds++ < 1000)
            sent = pair.server.send(chunk.data(), chunk.size());
        ASSERT_EQ(sent, 0);  // nobody reads: the system's buffer is full
        writable = pair.server.waitWritable(20);
    }
    EXPECT_EQ(writable, eOSWait::timedOut);
}

TEST(OsSocket, SendToAClosedPeerFailsWithoutSigpipe)
{
    // With SIGPIPE at its default action a send without MSG_NOSIGNAL would end
    // the test program.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    Pair pair;
    pair.client.close();
    std::string chunk(4096, 'x');
    long sent = 0;
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        sent = pair.server.send(chunk.data(), chunk.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(sOSSocketErrors::lastError(), 10054);
    std::signal(SIGPIPE, previous);
}

TEST(OsSocket, ShutdownWakesABlockedReceive)
{
    Pair pair;
    long got = -2;
    std::thread reader([&] {
        char data[16];
        got = pair.server.receive(data, sizeof data);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(pair.server.shutdownBoth());
    reader.join();
    EXPECT_EQ(got, 0);
}

TEST(OsSocket, FailuresCarryTheirWinsockNumber)
{
    Listener taken;
    sOSSocket second = sOSSocket::createStream();
    ASSERT_TRUE(second.setReuseAddress());
    EXPECT_FALSE(second.bind({loopback, taken.port}));
    EXPECT_EQ(sOSSocketErrors::lastError(), 10048);  // EADDRINUSE
    sOSSocket broadcast = sOSSocket::createStream();
    EXPECT_FALSE(broadcast.bind({0xffffffff, 0}));
    EXPECT_EQ(sOSSocketErrors::lastError(), 10049);  // EADDRNOTAVAIL

    std::uint16_t freePort;
    {
        Listener gone;
        freePort = gone.port;
    }
    sOSSocket client = sOSSocket::createStream();
    EXPECT_FALSE(client.connect({loopback, freePort}));
    EXPECT_EQ(sOSSocketErrors::lastError(), 10061);  // ECONNREFUSED

    sOSSocket none;
    EXPECT_EQ(none.waitReadable(0), eOSWait::failed);
    EXPECT_EQ(sOSSocketErrors::lastError(), 10009);  // EBADF
}

TEST(OsSocket, GatheredSendArrivesAsOneStream)
{
    Pair pair;
    const std::string head = "head:";
    const std::string body(100000, 'b');
    const sOSSendPiece pieces[] = {{head.data(), head.size()}, {nullptr, 0}, {body.data(), body.size()},
                                   {"!", 1}};
    const std::size_t total = head.size() + body.size() + 1;
    std::size_t sent = 0;
    std::string got;
    char piece[65536];
    // Whatever a call takes is sent again from where it stopped.
    while (sent < total) {
        std::size_t skip = sent;
        sOSSendPiece rest[4];
        int count = 0;
        for (const auto& p : pieces) {
            if (skip >= p.size) {
                skip -= p.size;
                continue;
            }
            rest[count++] = {static_cast<const char*>(p.data) + skip, p.size - skip};
            skip = 0;
        }
        const long n = pair.server.sendGather(rest, count);
        ASSERT_GE(n, 0);
        sent += static_cast<std::size_t>(n);
        while (pair.client.waitReadable(0) == eOSWait::ready && got.size() < sent) {
            const long r = pair.client.receive(piece, sizeof piece);
            ASSERT_GT(r, 0);
            got.append(piece, static_cast<std::size_t>(r));
        }
    }
    while (got.size() < total && pair.client.waitReadable(1000) == eOSWait::ready) {
        const long r = pair.client.receive(piece, sizeof piece);
        ASSERT_GT(r, 0);
        got.append(piece, static_cast<std::size_t>(r));
    }
    EXPECT_TRUE(got == head + body + "!");
}

TEST(OsSocket, NoDelayNonBlockingListenerAndHangUp)
{
    Pair pair;
    ASSERT_TRUE(pair.server.setNoDelay());
    int on = 0;
    socklen_t length = sizeof on;
    ASSERT_EQ(getsockopt(pair.server.handle(), IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    EXPECT_EQ(on, 1);

    // A listener that does not wait: nothing to take gives WSAEWOULDBLOCK,
    // and what it takes blocks as usual.
    Listener listener;
    ASSERT_TRUE(listener.socket.setNonBlocking());
    sOSSocketAddress peer;
    EXPECT_FALSE(listener.socket.accept(peer).isValid());
    EXPECT_EQ(sOSSocketErrors::lastError(), 10035);
    sOSSocket client = sOSSocket::createStream();
    ASSERT_TRUE(client.connect({loopback, listener.port}));
    ASSERT_EQ(listener.socket.waitReadable(1000), eOSWait::ready);
    sOSSocket taken = listener.socket.accept(peer);
    ASSERT_TRUE(taken.isValid());
    EXPECT_EQ(fcntl(taken.handle(), F_GETFL) & O_NONBLOCK, 0);

    // Data alone, then data with the end of stream behind it.
    ASSERT_EQ(client.send("ab", 2), 2);
    ASSERT_EQ(taken.waitReadable(1000), eOSWait::ready);
    EXPECT_FALSE(taken.sawHangUp());
    client.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(taken.waitReadable(1000), eOSWait::ready);
    EXPECT_TRUE(taken.sawHangUp());
}

TEST(OsSocket, AFileSendThatMustNotWaitSendsWhatFitsAndLeavesTheSocketBlocking)
{
    Pair pair;
    ASSERT_TRUE(pair.server.setSendBufferSize(4096));
    std::string content(1 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 23);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    ASSERT_EQ(std::fflush(file), 0);
    const int handle = fileno(file);

    // A waiting send of nothing gives the socket a send time-out, so that a
    // send below that waits by mistake ends.
    std::uint64_t offset = 0;
    ASSERT_EQ(pair.server.sendFile(handle, offset, 0, 500), 0);
    const auto begun = std::chrono::steady_clock::now();
    long taken = 1;
    for (int calls = 0; taken > 0 && calls < 1000; ++calls)
        taken = pair.server.sendFile(handle, offset, content.size() - offset, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(250));
    EXPECT_EQ(taken, -2);  // nobody reads: the buffers are full
    ASSERT_GT(offset, 0u);
    ASSERT_LT(offset, content.size());
    // On a full socket each call returns at once; even the shortest wait
    // would make these take 50 ms at least.
    const auto fullBegun = std::chrono::steady_clock::now();
    for (int calls = 0; calls < 50; ++calls)
        ASSERT_GE(pair.server.sendFile(handle, offset, content.size() - offset, 0), -2);
    EXPECT_LT(std::chrono::steady_clock::now() - fullBegun, std::chrono::milliseconds(25));

    // The socket blocks again: a receive waits for its time-out.
    const auto waitBegun = std::chrono::steady_clock::now();
    char piece[65536];
    EXPECT_EQ(pair.server.receiveWithin(piece, sizeof piece, 200), -2);
    EXPECT_GE(std::chrono::steady_clock::now() - waitBegun, std::chrono::milliseconds(150));

    // What was sent is the file from its start, and the offset is just past it.
    std::string got;
    while (got.size() < offset && pair.client.waitReadable(1000) == eOSWait::ready) {
        const long r = pair.client.receive(piece, sizeof piece);
        ASSERT_GT(r, 0);
        got.append(piece, static_cast<std::size_t>(r));
    }
    EXPECT_EQ(pair.client.waitReadable(100), eOSWait::timedOut);
    EXPECT_TRUE(got == content.substr(0, offset));
    std::fclose(file);
}
