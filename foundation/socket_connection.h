#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/base_socket_thread.h"
#include "foundation/byte_buffer.h"
#include "foundation/file_time.h"
#include "foundation/inet_address.h"

// The thread of one connected socket: it receives into a receive buffer that
// grows in steps, sends the marked region of a send buffer in chunks, and keeps
// byte totals and the times of the last send and receive. run stays to the
// derived connection.
class sXPSocketConnection : public sXPBaseSocketThread {
public:
    sXPSocketConnection();
    ~sXPSocketConnection() override;

    // Opens a connection to host:port of its own: 1, 27 (no host, negative
    // port), the resolver's code, 10 (no socket) or 12 (connect refused).
    virtual ereturnvalue connect(const std::string& host, std::int32_t port);
    virtual ereturnvalue setPeerAddress(const sOSSocketAddress& address);
    virtual ereturnvalue setLocalAddress(const sOSSocketAddress& address);
    // SO_SNDBUF and SO_RCVBUF where sizes are set: 1, 10, or 27 without a socket.
    virtual ereturnvalue applySocketOptions();
    // Called by the server that accepted the connection, on its thread and in
    // accept order, once the socket and the peer's address are set and before
    // the connection's thread starts. Nothing here.
    virtual void accepted();
    // Sends the send buffer's marked region; the region is removed afterwards,
    // whatever the outcome. 1 all sent, 14 nothing to send, 10 failure, 29 stop
    // requested, 19 abandoned (the peer took nothing for a full wait and
    // shouldAbandon said so).
    virtual ereturnvalue send();
    // Receives what is there (waiting for it first): 1 data arrived, 29 stop
    // requested, 30 peer closed, 19 abandoned before any data, 10 socket
    // failure, 3 out of memory, 39 more buffered than the max receive size.
    virtual ereturnvalue receive();
    // As receive, without any wait: 14 when nothing is there now.
    ereturnvalue receiveReady();
    // One wait for data: 1 readable, 14 time-out, 10 failure, 29 stop requested.
    virtual ereturnvalue waitReadable(bool poll);

    void setSendBufferSize(std::int32_t n);
    void setReceiveBufferSize(std::int32_t n);
    // Now minus the later of the last send and the last receive; zero while
    // neither happened.
    sXPTimeSpanMillis idleTime() const;

    sXPFileTime lastSend;
    sXPFileTime lastReceive;
    std::unique_ptr<sXPByteBuffer> receiveBuffer;
    std::unique_ptr<sXPByteBuffer> sendBuffer;
    std::int32_t growStep = 8192;
    std::int32_t bytesThisReceive = 0;
    sXPInetAddress peer;
    sXPInetAddress local;
    std::int32_t sendBufferSize = 0;
    std::int32_t receiveBufferSize = 0;
    std::int32_t sendChunk = 0x20000;
    // 0: no limit. Else receive stops with 39 once the receive buffer holds more.
    std::int32_t maxReceiveSize = 0;
    // 0: a receive takes all that is ready. Else it returns once this many
    // bytes came in the call, leaving the rest for the next one.
    std::int32_t receiveQuantum = 0;
    // With select before receive: the first wait of a receive is made by the
    // receive call itself, which saves a call per wait. The peer's end that
    // comes with data is then reported by the next receive, not this one.
    bool waitInReceive = false;
    // 64 bits: one long-lived connection passes 4 GiB.
    std::uint64_t totalSent = 0;
    std::uint64_t totalReceived = 0;

protected:
    // Puts one piece on the wire, however many calls that takes; waits for the
    // socket in steps of at most the select time-out, watching stop and idle.
    ereturnvalue sendPiece(const char* bytes, std::int32_t n);
    // Puts the pieces on the wire in order, as one stream, without joining
    // them: each call hands the system as much as it takes (at most the send
    // chunk). Counts them into totalSent; waits as sendPiece does.
    // moreFollows: the caller sends more at once, so the last packet waits for it.
    ereturnvalue sendGathered(std::span<const std::string_view> pieces, bool moreFollows = false);
    // Puts length bytes of the open file from offset on the wire, handed
    // from the file's pages to the socket without passing through this
    // process; counts and waits as sendGathered does. A file that ends first
    // ends the send early: sent tells how many bytes went.
    ereturnvalue sendFileRange(int fileHandle, std::uint64_t offset, std::uint64_t length, std::uint64_t& sent);

private:
    ereturnvalue receiveWith(bool mayWait);
    ereturnvalue receiveLoop(bool mayWait, bool& gotData);
    // The first wait of a receive and its first bytes in one call per step
    // of at most a second (the stop request is looked at between steps):
    // ready with got the bytes (0: the peer closed; -1: failure), or timed
    // out, or stop requested.
    eSocketWait receiveFirst(char* into, std::size_t room, sXPTimeSpanMillis span, long& got);
    // After the system took nothing: waits until the socket takes bytes again.
    // 1 to try again, else what ends the send.
    ereturnvalue waitUntilWritable();
    // A wait for a full socket ran out: 1 to go on waiting, else what ends
    // the send (a stop, or the connection's idle or total time gone).
    ereturnvalue afterSendTimeout();
};
