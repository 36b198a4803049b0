/*
 * Wraps an IPv4 stream socket in a movable object that owns its descriptor and leaves the error of
 * a failed call in sOSSocketErrors. Waiting is done either with poll or with time-outs set on the
 * socket itself, whose last values are cached to save system calls. Results differ by call:
 * receiveWithin, receiveNow and sendFile give -2 when nothing could be moved in time, while send
 * and sendGather give 0 for a full buffer. Sends may be partial, so callers must go on from the
 * returned count.
 */
#include "platform/os_socket.h"

#include "platform/os_socket_errors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace {

// The ip is kept in network byte order and copied as it is; the port is in host order and needs
// converting.
sockaddr_in toSockaddr(const sOSSocketAddress& address)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address.ip;
    sa.sin_port = htons(address.port);
    return sa;
}

sOSSocketAddress fromSockaddr(const sockaddr_in& sa)
{
    return {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
}

// Must come directly after the failed call, before anything else can change errno. The fixed false
// lets callers write return fail().
bool fail()
{
    sOSSocketErrors::setLastErrorFromErrno();
    return false;
}

// The monotonic clock does not jump when the system time is set, so deadlines computed from it
// hold.
long long monotonicMillis()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool setIntOption(int fd, int option, int value)
{
    if (setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0)
        return fail();
    return true;
}

// Sets the receive or send time-out (at least 1 ms) unless the socket has it
// already; set tells what it has.
bool setTimeout(int fd, int option, int timeoutMs, int& set)
{
    // A zero time-out would mean waiting without limit, so 0 and negative values become 1 ms. This
    // also keeps the cached 0, which stands for "not known", from ever matching.
    timeoutMs = std::max(timeoutMs, 1);
    if (timeoutMs == set)
        return true;
    // Splits into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    timeval limit {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) != 0)
        return fail();
    set = timeoutMs;
    return true;
}

// before: the socket's status flags until now, to set back.
bool makeNonBlocking(int fd, int& before)
{
    before = ::fcntl(fd, F_GETFL);
    if (before < 0 || ::fcntl(fd, F_SETFL, before | O_NONBLOCK) != 0)
        return fail();
    return true;
}

// sendfile for a file system that cannot give its pages to a socket: a piece
// read, then sent, as sendFile returns.
long sendFileByCopy(int socketHandle, int fileHandle, std::uint64_t& offset, std::size_t count, int flags)
{
    // pread leaves the file's own position alone. If the socket takes less than was read, offset
    // moves by the sent part and the next call reads the rest again.
    char piece[16 * 1024];
    ssize_t got;
    do
        got = ::pread(fileHandle, piece, std::min(count, sizeof piece), static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            fail();
        // 0 tells the end of the file, as with sendfile.
        return got < 0 ? -1 : 0;
    }
    ssize_t sent;
    do
        sent = ::send(socketHandle, piece, static_cast<std::size_t>(got), flags);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -2;
        fail();
        return -1;
    }
    offset += static_cast<std::uint64_t>(sent);
    return static_cast<long>(sent);
}

}  // namespace

sOSSocket& sOSSocket::operator=(sOSSocket&& other) noexcept
{
    // Without this check a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd = other.fd;
        sawHangUp_ = other.sawHangUp_;
        // The time-outs belong to the descriptor, so their cached values move with it; a wrong
        // value would make setTimeout skip a setsockopt that is needed.
        receiveTimeoutMs_ = other.receiveTimeoutMs_;
        sendTimeoutMs_ = other.sendTimeoutMs_;
        other.fd = -1;
    }
    return *this;
}

sOSSocket sOSSocket::createStream()
{
    int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        fail();
    // After a failure the handle is -1, so the caller gets a closed socket.
    return sOSSocket(handle);
}

void sOSSocket::close()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    // A descriptor assigned later starts with the system's defaults, so nothing remembered about
    // the old one may remain.
    sawHangUp_ = false;
    receiveTimeoutMs_ = 0;
    sendTimeoutMs_ = 0;
}

bool sOSSocket::setReuseAddress()
{
    return setIntOption(fd, SO_REUSEADDR, 1);
}

bool sOSSocket::setNonBlocking()
{
    int before = 0;
    return makeNonBlocking(fd, before);
}

bool sOSSocket::bind(const sOSSocketAddress& local)
{
    // Linux would bind a stream socket to the limited broadcast address, which
    // is also what a failed address conversion gives; refuse it as WinSock does.
    if (local.ip == INADDR_BROADCAST) {
        sOSSocketErrors::setLastError(sOSSocketErrors::fromErrno(EADDRNOTAVAIL));
        return false;
    }
    sockaddr_in sa = toSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return fail();
    return true;
}

bool sOSSocket::listen(int backlog)
{
    if (::listen(fd, backlog) != 0)
        return fail();
    return true;
}

sOSSocket sOSSocket::accept(sOSSocketAddress& peer)
{
    sockaddr_in sa {};
    socklen_t length = sizeof sa;
    int handle;
    do
        handle = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        fail();
        return sOSSocket();
    }
    peer = fromSockaddr(sa);
    // The system copies the listener's receive time-out to the new socket.
    sOSSocket accepted(handle);
    // sendTimeoutMs_ stays 0, which makes the first waiting sendFile set its own limit.
    accepted.receiveTimeoutMs_ = receiveTimeoutMs_;
    return accepted;
}

// On a non-blocking socket a connection still under way also gives false, with the error made from
// EINPROGRESS.
bool sOSSocket::connect(const sOSSocketAddress& remote)
{
    sockaddr_in sa = toSockaddr(remote);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return fail();
    return true;
}

eOSWait sOSSocket::waitFor(short events, int timeoutMs) const
{
    if (fd < 0) {
        sOSSocketErrors::setLastError(sOSSocketErrors::fromErrno(EBADF));
        return eOSWait::failed;
    }
    long long deadline = monotonicMillis() + timeoutMs;
    int left = timeoutMs;
    sawHangUp_ = false;
    for (;;) {
        pollfd entry {fd, events, 0};
        int n = ::poll(&entry, 1, left);
        if (n > 0) {
            // Noted beside readiness, since a peer may have sent its last bytes and closed while
            // data is still waiting to be read.
            sawHangUp_ = (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
            // poll reports a descriptor that is not open as an event, which would otherwise pass
            // for ready.
            if (entry.revents & POLLNVAL) {
                sOSSocketErrors::setLastError(sOSSocketErrors::fromErrno(EBADF));
                return eOSWait::failed;
            }
            // An error or a hang-up counts as ready: the next call reports it.
            return eOSWait::ready;
        }
        if (n == 0)
            return eOSWait::timedOut;
        if (errno != EINTR) {
            fail();
            return eOSWait::failed;
        }
        // A signal must not stretch the wait: with 1000 ms asked for and an interruption after
        // 300, the next poll gets 700.
        long long remaining = deadline - monotonicMillis();
        if (remaining <= 0)
            return eOSWait::timedOut;
        left = static_cast<int>(remaining);
    }
}

eOSWait sOSSocket::waitReadable(int timeoutMs) const
{
    // POLLRDHUP reports that the peer has shut down its sending side, even while unread data
    // remains.
    return waitFor(POLLIN | POLLRDHUP, timeoutMs);
}

eOSWait sOSSocket::waitWritable(int timeoutMs) const
{
    return waitFor(POLLOUT, timeoutMs);
}

int sOSSocket::waitAnyReadable(const sOSSocket* const* sockets, bool* ready, int count, int timeoutMs)
{
    // poll skips negative descriptors, so a closed socket in the list is simply never ready.
    std::vector<pollfd> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)] = {sockets[i]->fd, POLLIN | POLLRDHUP, 0};
    int n;
    do
        n = ::poll(entries.data(), static_cast<nfds_t>(count), timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        fail();
        return -1;
    }
    // Errors and hang-ups count as ready too, so that the next receive on that socket reports
    // them. After a time-out the flags are all false and the result is 0.
    for (int i = 0; i < count; ++i)
        ready[i] = entries[static_cast<std::size_t>(i)].revents != 0;
    return n;
}

// 0 means that the peer has ended its stream, provided n is not 0. An expired time-out is an error
// here, unlike in receiveOrNothing.
long sOSSocket::receive(void* into, std::size_t n)
{
    ssize_t got;
    do
        got = ::recv(fd, into, n, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        fail();
        return -1;
    }
    return static_cast<long>(got);
}

// Meant for a listener: accept hands the value on, so a receiveWithin with the same limit on an
// accepted socket needs no setsockopt. The limit also bounds the listener's own wait in accept.
bool sOSSocket::setAcceptedReceiveTimeout(int timeoutMs)
{
    return setTimeout(fd, SO_RCVTIMEO, timeoutMs, receiveTimeoutMs_);
}

long sOSSocket::receiveWithin(void* into, std::size_t n, int timeoutMs)
{
    // The limit stays on the socket after the call and also applies to a later receive.
    if (!setTimeout(fd, SO_RCVTIMEO, timeoutMs, receiveTimeoutMs_))
        return -1;
    return receiveOrNothing(into, n, 0);
}

long sOSSocket::receiveNow(void* into, std::size_t n)
{
    return receiveOrNothing(into, n, MSG_DONTWAIT);
}

long sOSSocket::receiveOrNothing(void* into, std::size_t n, int flags)
{
    sawHangUp_ = false;
    ssize_t got;
    do
        got = ::recv(fd, into, n, flags);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -2;
    if (got < 0) {
        fail();
        return -1;
    }
    return static_cast<long>(got);
}

long sOSSocket::send(const void* from, std::size_t n)
{
    const sOSSendPiece piece {from, n};
    return sendGather(&piece, 1);
}

long sOSSocket::sendGather(const sOSSendPiece* pieces, int count, bool more)
{
    constexpr int maxPieces = 64;
    iovec vectors[maxPieces];
    // Pieces beyond the 64th are not offered: of 70, the first 64 go into this call and the
    // returned byte count tells the caller where to resume.
    const int used = count < maxPieces ? count : maxPieces;
    for (int i = 0; i < used; ++i)
        vectors[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
    msghdr message {};
    message.msg_iov = vectors;
    message.msg_iovlen = static_cast<std::size_t>(used > 0 ? used : 0);
    ssize_t sent;
    // MSG_DONTWAIT keeps even a blocking socket from waiting, MSG_NOSIGNAL turns a broken
    // connection into an error instead of SIGPIPE, and MSG_MORE lets TCP hold back a partly filled
    // segment for the data to follow.
    do
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        fail();
        return -1;
    }
    return static_cast<long>(sent);
}

long sOSSocket::sendFile(int fileHandle, std::uint64_t& offset, std::size_t count, int timeoutMs)
{
    // The socket blocks; its send time-out bounds how long sendfile waits.
    // sendfile takes no flag against waiting, so a send that must not wait
    // makes the socket non-blocking for the call.
    const bool wait = timeoutMs > 0;
    int status = 0;
    // status receives the old flags only on the path that does not wait, which is also the only
    // one that sets them back.
    if (wait ? !setTimeout(fd, SO_SNDTIMEO, timeoutMs, sendTimeoutMs_) : !makeNonBlocking(fd, status))
        return -1;
    // sendfile has no flag against SIGPIPE: socket startup ignores it.
    auto at = static_cast<off_t>(offset);
    ssize_t sent;
    do
        sent = ::sendfile(fd, fileHandle, &at, count);
    while (sent < 0 && errno == EINTR);
    // The fcntl below may change errno, and the choice between copying, -2 and -1 depends on the
    // value from sendfile.
    const int sendError = errno;
    if (!wait && ::fcntl(fd, F_SETFL, status) != 0) {
        fail();
        return -1;
    }
    errno = sendError;
    // These errors say that sendfile cannot serve this pair of descriptors. Nothing was sent and
    // offset is untouched, so the copy starts at the same place; the send time-out set above
    // bounds its send as well.
    if (sent < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        return sendFileByCopy(fd, fileHandle, offset, count, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -2;
        fail();
        return -1;
    }
    // The system has moved at by the bytes sent: from offset 1000 with 3000 of 5000 bytes taken,
    // offset becomes 4000 and the result is 3000.
    offset = static_cast<std::uint64_t>(at);
    return static_cast<long>(sent);
}

// The peer sees the end of the stream once it has read what was sent before; receiving here still
// works.
bool sOSSocket::shutdownSend()
{
    if (::shutdown(fd, SHUT_WR) != 0)
        return fail();
    return true;
}

// The descriptor stays open and owned, so close is still needed.
bool sOSSocket::shutdownBoth()
{
    if (::shutdown(fd, SHUT_RDWR) != 0)
        return fail();
    return true;
}

// After a bind to port 0 this tells the port that the system chose.
bool sOSSocket::localAddress(sOSSocketAddress& out) const
{
    sockaddr_in sa {};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return fail();
    out = fromSockaddr(sa);
    return true;
}

bool sOSSocket::peerAddress(sOSSocketAddress& out) const
{
    sockaddr_in sa {};
    socklen_t length = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return fail();
    out = fromSockaddr(sa);
    return true;
}

// Linux doubles the value for its own bookkeeping and caps it at a system limit, so the buffer's
// real size differs from bytes.
bool sOSSocket::setSendBufferSize(int bytes)
{
    return setIntOption(fd, SO_SNDBUF, bytes);
}

bool sOSSocket::setReceiveBufferSize(int bytes)
{
    return setIntOption(fd, SO_RCVBUF, bytes);
}

// Turns off Nagle's algorithm, so small sends leave without waiting for an acknowledgement. The
// option lives at the TCP level, so setIntOption, fixed to SOL_SOCKET, cannot set it.
bool sOSSocket::setNoDelay()
{
    int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return fail();
    return true;
}
