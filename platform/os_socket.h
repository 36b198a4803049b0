#pragma once

#include <cstddef>
#include <cstdint>

// An IPv4 socket address: the ip in network byte order, the port in host order.
struct sOSSocketAddress {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
};

enum class eOSWait { ready, timedOut, failed };

// One piece of a gathered send.
struct sOSSendPiece {
    const void* data = nullptr;
    std::size_t size = 0;
};

// One IPv4 stream socket, owned: closed when the object goes. Every socket is
// close-on-exec, so no child program inherits it. A failing call returns false
// (or -1, or an invalid socket) and records the WinSock number of its error as
// the calling thread's last socket error (sOSSocketErrors::lastError).
class sOSSocket {
public:
    sOSSocket() = default;
    explicit sOSSocket(int handle) : fd(handle) {}
    ~sOSSocket() { close(); }
    sOSSocket(const sOSSocket&) = delete;
    sOSSocket& operator=(const sOSSocket&) = delete;
    sOSSocket(sOSSocket&& other) noexcept
        : fd(other.fd), sawHangUp_(other.sawHangUp_), receiveTimeoutMs_(other.receiveTimeoutMs_),
          sendTimeoutMs_(other.sendTimeoutMs_)
    {
        other.fd = -1;
    }
    sOSSocket& operator=(sOSSocket&& other) noexcept;

    // A new TCP socket over IPv4; invalid when the system refuses one.
    static sOSSocket createStream();

    bool isValid() const { return fd >= 0; }
    int handle() const { return fd; }
    void close();

    // SO_REUSEADDR, so a listener can bind again at once after a restart.
    bool setReuseAddress();
    // Calls that would wait fail with WSAEWOULDBLOCK instead: a listener then
    // takes every waiting connection without a wait before each.
    bool setNonBlocking();
    // The limited broadcast address 255.255.255.255 is refused (EADDRNOTAVAIL).
    bool bind(const sOSSocketAddress& local);
    bool listen(int backlog);
    // The new connection (close-on-exec, blocking whatever the listener is),
    // with the peer's address; invalid on failure.
    sOSSocket accept(sOSSocketAddress& peer);
    bool connect(const sOSSocketAddress& remote);

    // Waits at most timeoutMs (0: only looks) until the socket can be read
    // (data, end of stream or an error is there) or written.
    eOSWait waitReadable(int timeoutMs) const;
    eOSWait waitWritable(int timeoutMs) const;
    // Waits at most timeoutMs until any of the sockets can be read (data, end
    // of stream or an error); ready[i] tells which. The number ready, 0 when
    // the time ran out, -1 on failure.
    static int waitAnyReadable(const sOSSocket* const* sockets, bool* ready, int count, int timeoutMs);
    // The last wait found the peer's end of stream (or a hang-up) there,
    // behind any data still to be read.
    bool sawHangUp() const { return sawHangUp_; }

    // Bytes received (blocks while nothing is there), 0 when the peer has closed,
    // -1 on failure.
    long receive(void* into, std::size_t n);
    // As receive, but waits at most timeoutMs (at least 1) for the first
    // bytes: one call where a wait and a receive would take two. -2 when
    // nothing came in time. Later receive calls on the socket wait as long.
    long receiveWithin(void* into, std::size_t n, int timeoutMs);
    // As receive, but never waits: -2 when nothing is there.
    long receiveNow(void* into, std::size_t n);
    // Bytes the system took, 0 when its buffer is full (nothing was sent), -1 on
    // failure. Never blocks and never raises SIGPIPE.
    long send(const void* from, std::size_t n);
    // The pieces in order as one stream, in one call and without joining them
    // first (a gather write); returns as send does. At most 64 pieces count.
    // more: further bytes follow at once, so a part-filled packet waits for them.
    long sendGather(const sOSSendPiece* pieces, int count, bool more = false);
    // Up to count bytes of the open file from offset, copied by the system
    // from the file's pages to the socket; offset moves past what was sent.
    // Waits at most timeoutMs while the socket's buffer is full; with 0 it
    // sends what fits at once and never waits.
    // The bytes sent, 0 at the end of the file, -2 when none could be sent in
    // time, -1 on failure. Needs SIGPIPE ignored, as socket startup does.
    long sendFile(int fileHandle, std::uint64_t& offset, std::size_t count, int timeoutMs);

    bool shutdownSend();
    // Ends both directions: wakes a thread blocked on the socket.
    bool shutdownBoth();

    bool localAddress(sOSSocketAddress& out) const;
    bool peerAddress(sOSSocketAddress& out) const;
    bool setSendBufferSize(int bytes);
    bool setReceiveBufferSize(int bytes);
    // The receive time-out (at least 1 ms) set on a listener: every
    // connection it accepts begins with it, so a receive within that time
    // needs no call to set it.
    bool setAcceptedReceiveTimeout(int timeoutMs);
    // TCP_NODELAY: what is sent goes out at once, not held back until the
    // peer has acknowledged the earlier bytes. Set on a listener, every
    // connection it accepts has it.
    bool setNoDelay();

private:
    // One recv with the flags: -2 when it found nothing (time-out or nothing there).
    long receiveOrNothing(void* into, std::size_t n, int flags);
    eOSWait waitFor(short events, int timeoutMs) const;

    int fd = -1;
    mutable bool sawHangUp_ = false;
    // The receive and send time-outs set on the socket; 0: none.
    int receiveTimeoutMs_ = 0;
    int sendTimeoutMs_ = 0;
};
