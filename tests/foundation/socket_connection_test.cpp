/*
 * Runs a socket connection against a real peer over loopback, calling connect, receive and send
 * straight from the test's thread, except in the last test, which starts the connection's own
 * thread. Received bytes gather in receiveBuffer, and send takes the marked region of sendBuffer.
 * Each test shapes the waits through the select, limit, chunk and abandon fields before the call,
 * then checks the result code together with the totals and time stamps the call left behind.
 */
#include "foundation/socket_connection.h"

#include <gtest/gtest.h>

#include "foundation/dns_cache.h"
#include "platform/os_resolver.h"
#include "platform/os_socket_errors.h"
#include "socket_fixture.h"

namespace {

// A connection used from the test's own thread; run is never started.
class ProbeConnection : public sXPSocketConnection {
public:
    using sXPSocketConnection::sendGathered;
    // Stops while this class's overrides and members still exist; once the base destructor runs
    // they are gone.
    ~ProbeConnection() override { stop(); }
    ereturnvalue run() override { return rvOK; }
    bool shouldAbandon() override
    {
        ++abandonAsked;
        return abandon;
    }
    bool abandon = false;
    std::atomic<int> abandonAsked{0};
};

// n bytes of a repeating pattern, so a lost or reordered byte shows.
std::string pattern(std::size_t n)
{
    std::string data(n, '\0');
    // The period of 23 shares no factor with the powers of two used as block sizes. A lost piece
    // of 65536 bytes shifts the pattern by 65536 % 23 = 9 letters, so the comparison fails.
    for (std::size_t i = 0; i < n; ++i)
        data[i] = char('a' + i % 23);
    return data;
}

// A probe connection connected to a peer socket over loopback.
struct ConnectedPair : ::testing::Test {
    sOSSocket listener = sOSSocket::createStream();
    std::uint16_t port = 0;
    ProbeConnection conn;
    sOSSocket peer;

    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which localAddress then reads back for the
        // connect.
        ASSERT_TRUE(listener.bind({loopbackIp, 0}));
        ASSERT_TRUE(listener.listen(5));
        sOSSocketAddress local;
        ASSERT_TRUE(listener.localAddress(local));
        port = local.port;
        // This can succeed before accept is called, because the system completes the handshake for
        // a listening socket by itself. That is why one thread can play both ends.
        ASSERT_EQ(conn.connect("127.0.0.1", port), rvOK);
        sOSSocketAddress from;
        peer = listener.accept(from);
        ASSERT_TRUE(peer.isValid());
    }

    void peerSends(const std::string& data)
    {
        ASSERT_EQ(peer.send(data.data(), data.size()), long(data.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it all arrive
    }
    std::string received() const { return std::string(conn.receiveBuffer->view()); }
    // Reads from the peer in small pieces with pauses until total bytes came.
    std::thread slowReader(std::string& got, std::size_t total)
    {
        // The thread appends to the caller's string without a lock, so the caller must join it
        // before looking at got. The 3000 ms wait ends the thread when the sender gives up early,
        // so the join cannot hang.
        return std::thread([this, &got, total] {
            std::string piece(32768, '\0');
            while (got.size() < total) {
                if (peer.waitReadable(3000) != eOSWait::ready)
                    break;
                long n = peer.receive(piece.data(), piece.size());
                if (n <= 0)
                    break;
                got.append(piece.data(), std::size_t(n));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void fillSendBuffer(std::size_t n)
    {
        conn.sendBuffer->assignString(pattern(n));
        // send transmits what lies between the marks, so the whole buffer is marked here.
        conn.sendBuffer->setMarks(0, conn.sendBuffer->size());
    }
};

}  // namespace

TEST_F(ConnectedPair, ConnectFillsThePeer)
{
    EXPECT_EQ(conn.peer.text, "127.0.0.1");
    EXPECT_EQ(conn.peer.port, port);
    EXPECT_TRUE(conn.isSocketValid());
    EXPECT_EQ(conn.idleTime().count, 0);  // neither sent nor received
}

TEST_F(ConnectedPair, ReceiveDrainsIntoAGrowingBufferAndKeepsDataBeforeAClose)
{
    conn.selectBeforeReceive = true;
    const std::string first = pattern(20000);
    peerSends(first);
    ASSERT_EQ(conn.receive(), rvOK);
    EXPECT_EQ(received(), first);
    // 20000 bytes do not fit in two steps (16384) but do in three (24576).
    EXPECT_EQ(conn.receiveBuffer->capacity(), 3 * 8192);  // grown in steps of 8192
    EXPECT_EQ(conn.bytesThisReceive, 20000);
    EXPECT_EQ(conn.totalReceived, 20000u);
    EXPECT_FALSE(conn.lastReceive.isZero());

    // Data and the close in one go: the call reports the close, the data stays.
    conn.setReceiveBufferSize(32768);
    // One setter changes both the step by which the buffer grows and the size kept in
    // receiveBufferSize.
    EXPECT_EQ(conn.growStep, 32768);
    EXPECT_EQ(conn.receiveBufferSize, 32768);
    peerSends("tail");
    peer.close();
    // Lets both the last bytes and the close arrive, so that a single receive meets them together.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(conn.receive(), rvClosed);
    // A receive appends to what the buffer already holds; the first 20000 bytes were not taken
    // out.
    EXPECT_EQ(received(), first + "tail");
    EXPECT_EQ(conn.totalReceived, 20004u);
}

TEST_F(ConnectedPair, ReceiveEndsOnStopAbandonAndLimit)
{
    conn.selectBeforeReceive = true;
    conn.selectTimeoutSpan = sXPTimeSpanMillis(30);

    conn.abandon = true;
    // Nothing has been sent, so the 30 ms select runs out and shouldAbandon is asked once, which
    // ends the call.
    EXPECT_EQ(conn.receive(), rvAbandon);
    EXPECT_EQ(conn.abandonAsked, 1);
    EXPECT_TRUE(conn.lastReceive.isZero());

    conn.maxReceiveSize = 1000;
    peerSends(pattern(5000));
    EXPECT_EQ(conn.receive(), rvLimitExceeded);
    // The limit is noticed after the bytes are stored, so the buffer may end up above
    // maxReceiveSize and keeps what came.
    EXPECT_GT(conn.receiveBuffer->size(), 1000);
    EXPECT_FALSE(conn.lastReceive.isZero());  // a limit counts as data received

    conn.requestStop();
    // The abandon flag is still true and the buffer is still over its limit, yet the stop request
    // decides the result.
    EXPECT_EQ(conn.receive(), rvTerminationRequest);
}

TEST_F(ConnectedPair, ReceiveWithoutSelectWaitsForDataButHeedsAStop)
{
    conn.selectBeforeReceive = false;
    conn.abandon = true;
    // The stop has to come from a second thread, as this one is blocked in receive with no data on
    // the way.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        conn.requestStop();
    });
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(conn.receive(), rvTerminationRequest);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    EXPECT_EQ(conn.abandonAsked, 0);  // only a wait with select may be abandoned
}

TEST_F(ConnectedPair, LargeSendReachesASlowReaderWhole)
{
    // 2 MiB is 32 pieces of 65536 bytes. With a small socket buffer and a reader that pauses, send
    // has to wait for room again and again instead of finishing in one go.
    const std::size_t total = 2 * 1024 * 1024;
    fillSendBuffer(total);
    conn.sendChunk = 65536;
    conn.setSendBufferSize(16384);
    ASSERT_EQ(conn.applySocketOptions(), rvOK);

    std::string got;
    std::thread reader = slowReader(got, total);
    EXPECT_EQ(conn.send(), rvOK);
    reader.join();
    EXPECT_EQ(conn.totalSent, total);
    EXPECT_TRUE(conn.sendBuffer->isEmpty());
    EXPECT_FALSE(conn.lastSend.isZero());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 2 MiB each.
    EXPECT_TRUE(got == pattern(total));
}

TEST_F(ConnectedPair, GatheredPiecesReachASlowReaderInOrder)
{
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string body = pattern(1536 * 1024);
    // The empty piece in the middle must neither end the send nor upset the order. The pieces are
    // views, so head and body have to outlive the call. The total is 19 + 1572864 + 4 bytes, the 4
    // being "tail".
    const std::string_view pieces[] = {head, "", body, "tail"};
    const std::size_t total = head.size() + body.size() + 4;
    conn.sendChunk = 65536;
    conn.setSendBufferSize(16384);
    ASSERT_EQ(conn.applySocketOptions(), rvOK);

    std::string got;
    std::thread reader = slowReader(got, total);
    EXPECT_EQ(conn.sendGathered(pieces), rvOK);
    reader.join();
    EXPECT_EQ(conn.totalSent, total);
    EXPECT_FALSE(conn.lastSend.isZero());
    EXPECT_TRUE(got == head + body + "tail");
}

TEST_F(ConnectedPair, ByteTotalsCarryPast4GiB)
{
    // As if the connection had moved just under 4 GiB each way already.
    const std::uint64_t start = 0xFFFFFF00u;
    conn.totalSent = start;
    conn.totalReceived = start;

    peerSends(pattern(1000));
    ASSERT_EQ(conn.receive(), rvOK);
    EXPECT_EQ(conn.totalReceived, start + 1000);

    fillSendBuffer(600);
    ASSERT_EQ(conn.send(), rvOK);
    const std::string tail = "gathered";
    const std::string_view pieces[] = {tail};
    ASSERT_EQ(conn.sendGathered(pieces), rvOK);
    EXPECT_EQ(conn.totalSent, start + 600 + tail.size());
}

TEST_F(ConnectedPair, SendToAReaderThatStopsGivesUp)
{
    conn.sendChunk = 65536;
    conn.setSendBufferSize(8192);
    ASSERT_EQ(conn.applySocketOptions(), rvOK);
    // The peer never reads in this test, so once the socket buffers are full only these 50 ms
    // waits let send notice an abandon or a stop.
    conn.selectTimeoutSpan = sXPTimeSpanMillis(50);

    struct Case {
        const char* what;
        bool abandon;
        bool stopRequest;
        ereturnvalue result;
    };
    const Case cases[] = {
        {"idle too long", true, false, rvAbandon},
        {"stop requested", false, true, rvTerminationRequest},
    };
    // Both cases use the same connection, and the stop request is not taken back, so that case has
    // to be last. The peer's buffers may still be full from the first case; totalSent can then
    // stay 0, which meets both checks on it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.abandon = c.abandon;
        conn.totalSent = 0;
        fillSendBuffer(16 * 1024 * 1024);
        // The thread is started in both cases, so the join below needs no condition; without a
        // stop request it returns at once.
        std::thread stopper([&] {
            if (!c.stopRequest)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            conn.requestStop();
        });
        auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(conn.send(), c.result);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
        EXPECT_TRUE(conn.sendBuffer->isEmpty());  // the region is dropped all the same
        EXPECT_LT(conn.totalSent, 16u * 1024 * 1024);
        EXPECT_EQ(conn.totalSent % 65536, 0u);  // only whole pieces count
    }
}

TEST_F(ConnectedPair, SendOfNothingAndSendToAResetPeer)
{
    LogCapture log;
    EXPECT_EQ(conn.send(), rvEmpty);  // no block at all
    conn.sendBuffer->assignString("abc");
    conn.sendBuffer->setMarks(1, 1);
    EXPECT_EQ(conn.send(), rvEmpty);  // nothing marked
    EXPECT_TRUE(conn.lastSend.isZero());

    // Unread data makes the peer's close a reset.
    conn.sendBuffer->setMarks(0, 3);
    ASSERT_EQ(conn.send(), rvOK);
    // The three bytes must have reached the peer before it closes, or there would be no unread
    // data to cause the reset. The second pause lets the reset travel back before the next send.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fillSendBuffer(1024 * 1024);
    EXPECT_EQ(conn.send(), rvOSNetworkError);
    EXPECT_TRUE(conn.sendBuffer->isEmpty());
    EXPECT_TRUE(log.holds("] Send. Socket error: ECONNRESET; thread[0] socket[")) << log.text();
}

TEST(SocketConnection, ConnectRefusals)
{
    struct FailingResolver : sOSResolver {
        int asked = 0;
        bool lookupName(const std::string&, sOSHostRecord&) override { return ++asked, false; }
    } resolver;
    // The resolver is set for the whole process and lives on this stack frame, so it has to be
    // taken out again before the test returns.
    sOSResolver::setCurrent(&resolver);
    LogCapture log;

    std::uint16_t closedPort;
    {
        // Binding without listening and then closing at the end of the block yields a port number
        // on which a connect is refused.
        sOSSocket probe = sOSSocket::createStream();
        ASSERT_TRUE(probe.bind({loopbackIp, 0}));
        sOSSocketAddress local;
        ASSERT_TRUE(probe.localAddress(local));
        closedPort = local.port;
    }
    struct Case {
        std::string host;
        std::int32_t port;
        ereturnvalue result;
        int resolverCalls;
    };
    // An empty host and a negative port are turned down before any lookup, and a dotted address
    // needs none. Only the real name reaches the resolver, hence one call there and 0 elsewhere.
    const Case cases[] = {
        {"", 80, rvPrograming, 0},
        {"127.0.0.1", -1, rvPrograming, 0},
        {"no.such.host", 80, rvOSDNSError, 1},
        {"127.0.0.1", closedPort, rvUnableToEstablishConnection, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        resolver.asked = 0;
        ProbeConnection conn;
        EXPECT_EQ(conn.connect(c.host, c.port), c.result);
        EXPECT_EQ(resolver.asked, c.resolverCalls);
        EXPECT_FALSE(conn.isSocketValid());
    }
    EXPECT_TRUE(log.holds("] DNS Failure [no.such.host] {DEBUG} \r\n")) << log.text();
    sOSResolver::setCurrent(nullptr);
}

TEST(SocketConnection, SocketErrorLines)
{
    LogCapture log;
    ProbeConnection conn;
    EXPECT_EQ(conn.lastError(), 1);  // no socket
    // Null and empty text are both treated as no prefix, so the line starts directly with "Socket
    // error".
    conn.logSocketError(nullptr);
    conn.logSocketError("");
    EXPECT_TRUE(log.holds("] Socket error: Unknown; thread[0] socket[0] {DEBUG} \r\n")) << log.text();

    sOSSocket socket = sOSSocket::createStream();
    // The handle is read before the move, since the connection owns the socket afterwards.
    int value = socket.handle();
    conn.setSocket(std::move(socket));
    // 10054 is the Winsock number for a connection reset; the log line shows it under the name
    // ECONNRESET.
    sOSSocketErrors::setLastError(10054);
    EXPECT_EQ(conn.lastError(), 10054);
    conn.logSocketError("Receive recv");
    EXPECT_TRUE(log.holds("] Receive recv. Socket error: ECONNRESET; thread[0] socket[" + std::to_string(value) +
                          "] {DEBUG} \r\n"))
        << log.text();
    conn.closeSocket();
    EXPECT_FALSE(conn.isSocketValid());
    EXPECT_EQ(conn.socketValue(), 0);
}

TEST(SocketConnection, AStopItIgnoresIsEnforcedByShuttingTheSocketDown)
{
    // A body stuck in a raw receive: only the interrupt can end it.
    class StuckConnection : public sXPSocketConnection {
    public:
        StuckConnection() { stopWait = sXPTimeSpanMillis(15); }
        // The thread uses run and the running flag of this class, so it must have ended before
        // either is gone.
        ~StuckConnection() override { stop(); }
        ereturnvalue run() override
        {
            char byte;
            running = true;
            // Reads from the socket itself instead of through the connection's receive, so a stop
            // request goes unseen. A shutdown makes the call return 0, the end of the stream.
            return socket.receive(&byte, 1) == 0 ? rvClosed : rvOSNetworkError;
        }
        std::atomic<bool> running{false};
    };

    sOSSocket listener = sOSSocket::createStream();
    ASSERT_TRUE(listener.bind({loopbackIp, 0}));
    ASSERT_TRUE(listener.listen(1));
    sOSSocketAddress local;
    ASSERT_TRUE(listener.localAddress(local));
    auto* conn = new StuckConnection;
    ASSERT_EQ(conn->connect("127.0.0.1", local.port), rvOK);
    // The listener never accepts and nobody sends, so the thread stays in its receive until it is
    // interrupted.
    ASSERT_EQ(conn->start(), rvOK);
    ASSERT_TRUE(eventually([&] { return conn->running.load(); }));
    // The running flag is raised just before the receive; the pause lets the thread get into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

    auto began = std::chrono::steady_clock::now();
    delete conn;  // returns only once the thread has ended
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
}
