/*
 * Connects a stream socket and moves bytes through it, keeping byte totals and the times of the
 * last traffic. Both receive entries run through receiveWith() into receiveLoop(), which appends
 * to receiveBuffer until the socket has no more, a limit is met or the wait ends. Outgoing bytes
 * take one of three routes: send() empties sendBuffer, sendGathered() sends the caller's pieces
 * and sendFileRange() sends part of an open file. When the socket is full, all three ask
 * afterSendTimeout() whether to go on once a wait runs out. Waits also end on a stop request,
 * which comes back as rvTerminationRequest.
 */
#include "foundation/socket_connection.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "foundation/dns_cache.h"
#include "foundation/system_log.h"
#include "platform/os_socket_park.h"

namespace {

// Below this much free room the receive buffer grows before the next recv.
constexpr std::int32_t minimumReceiveRoom = 512;

}  // namespace

sXPSocketConnection::sXPSocketConnection()
    : receiveBuffer(std::make_unique<sXPByteBuffer>()), sendBuffer(std::make_unique<sXPByteBuffer>())
{
    name = "sXPSocketConnection";
}

sXPSocketConnection::~sXPSocketConnection()
{
    stop();
}

ereturnvalue sXPSocketConnection::connect(const std::string& host, std::int32_t port)
{
    // The old connection goes first, even when the arguments are then refused, so a failed
    // connect() does not leave the earlier one in use.
    closeSocket();
    if (host.empty() || port < 0)
        return rvPrograming;
    ereturnvalue resolved = sXPDnsCache::instance()->resolve(host, peer, false);
    if (resolved != rvOK) {
        sXPSystemLog::instance()->log(logDebug, "DNS Failure [" + host + "]");
        return resolved;
    }
    sOSSocket created = sOSSocket::createStream();
    if (!created.isValid())
        return rvOSNetworkError;
    peer.port = static_cast<std::uint32_t>(port);
    if (!created.connect({peer.ip, static_cast<std::uint16_t>(port)}))
        return rvUnableToEstablishConnection;
    // Handed over only once connected: a failed attempt stays in the local object, though peer
    // already holds the address that was tried.
    setSocket(std::move(created));
    return rvOK;
}

ereturnvalue sXPSocketConnection::setPeerAddress(const sOSSocketAddress& address)
{
    return peer.setFromSockaddr(address);
}

ereturnvalue sXPSocketConnection::setLocalAddress(const sOSSocketAddress& address)
{
    return local.setFromSockaddr(address);
}

// A size of 0 or less leaves the system's own buffer size. The send size is set first, so when
// that fails the receive size is not tried.
ereturnvalue sXPSocketConnection::applySocketOptions()
{
    try {
        if (!socket.isValid())
            return rvPrograming;
        if (sendBufferSize > 0 && !socket.setSendBufferSize(sendBufferSize))
            return rvOSNetworkError;
        if (receiveBufferSize > 0 && !socket.setReceiveBufferSize(receiveBufferSize))
            return rvOSNetworkError;
        return rvOK;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

void sXPSocketConnection::accepted() {}

void sXPSocketConnection::setSendBufferSize(std::int32_t n)
{
    sendBufferSize = n;
}

void sXPSocketConnection::setReceiveBufferSize(std::int32_t n)
{
    receiveBufferSize = n;
    // The step only rises. With growStep at 16384, n = 65536 lifts it to 65536, and a later n =
    // 4096 leaves it there.
    if (n > growStep)
        growStep = n;
}

sXPTimeSpanMillis sXPSocketConnection::idleTime() const
{
    const sXPFileTime& latest = std::max(lastSend, lastReceive);
    // Before any traffic both times are zero; a new connection then counts as idle for 0 ms
    // instead of for the whole time since the zero point.
    if (latest.isZero())
        return sXPTimeSpanMillis(0);
    sXPFileTime now;
    now.setNow();
    return now.difference(latest);
}

ereturnvalue sXPSocketConnection::waitReadable(bool poll)
{
    sXPTimeSpanMillis span;
    if (poll)
        zeroTimeout(span);
    else
        selectTimeout(span);
    switch (waitForSocket(false, span)) {
    case eSocketWait::ready:
        return rvOK;
    case eSocketWait::timedOut:
        return rvEmpty;
    case eSocketWait::stopRequested:
        return rvTerminationRequest;
    case eSocketWait::failed:
        break;
    }
    logSocketError("Receive select");
    return rvOSNetworkError;
}

ereturnvalue sXPSocketConnection::receive()
{
    return receiveWith(true);
}

ereturnvalue sXPSocketConnection::receiveReady()
{
    return receiveWith(false);
}

// Turns the loop's result into the caller's. rvEmpty after data becomes rvOK, so rvEmpty reaches
// the caller only when nothing came. rvLimitExceeded keeps its code but still counts as activity.
// Other codes pass unchanged even when data came first: with rvClosed or rvTerminationRequest,
// receiveBuffer may hold new bytes, and bytesThisReceive tells how many.
ereturnvalue sXPSocketConnection::receiveWith(bool mayWait)
{
    bytesThisReceive = 0;
    bool gotData = false;
    ereturnvalue result;
    try {
        result = receiveLoop(mayWait, gotData);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    totalReceived += static_cast<std::uint64_t>(bytesThisReceive);
    if ((result == rvEmpty || result == rvLimitExceeded) && gotData) {
        lastReceive.setNow();
        if (result == rvEmpty)
            result = rvOK;
    }
    return result;
}

ereturnvalue sXPSocketConnection::receiveLoop(bool mayWait, bool& gotData)
{
    sXPByteBuffer& buffer = *receiveBuffer;
    for (bool firstPass = true;; firstPass = false) {
        if (isStopRequested())
            return rvTerminationRequest;
        // With select before receive the first wait lasts the select time-out
        // and may be abandoned; without it the first wait is the blocking recv's
        // (no limit). Once data came, the rest is only looked for.
        sXPTimeSpanMillis span;
        if (gotData || (!selectBeforeReceive && !firstPass))
            zeroTimeout(span);
        else if (selectBeforeReceive)
            selectTimeout(span);
        else
            span = sXPTimeSpanMillis(-1);
        // The first read can wait inside the receive call itself, which saves a separate select;
        // receiveReady() does not wait at all. Both flags drop once data came, so each later pass
        // selects with a zero time-out before the plain receive, which could otherwise block on an
        // empty socket.
        const bool receiveWaits = waitInReceive && selectBeforeReceive && !gotData;
        const bool receiveLooks = !mayWait && !gotData;
        if (!receiveWaits && !receiveLooks) {
            switch (waitForSocket(false, span)) {
            case eSocketWait::ready:
                break;
            case eSocketWait::failed:
                logSocketError("Receive select");
                return rvOSNetworkError;
            case eSocketWait::stopRequested:
                continue;
            case eSocketWait::timedOut:
                if (gotData)
                    return rvEmpty;
                if (selectBeforeReceive && shouldAbandon())
                    return rvAbandon;
                continue;
            }
        }
        // With a capacity of 4096 and the end mark at 3700, 396 bytes are free, so the buffer
        // grows by growStep. The room and endPtr() are read only afterwards, so they describe the
        // grown buffer.
        if (buffer.capacity() - buffer.endMark() < minimumReceiveRoom && buffer.grow(growStep) != rvOK)
            return rvMemAlloc;
        const auto room = static_cast<std::size_t>(buffer.capacity() - buffer.endMark());
        long got = 0;
        if (receiveLooks) {
            got = socket.receiveNow(buffer.endPtr(), room);
            if (got == -2)
                return rvEmpty;
        } else if (receiveWaits) {
            switch (receiveFirst(buffer.endPtr(), room, span, got)) {
            case eSocketWait::ready:
            case eSocketWait::failed:
                break;
            case eSocketWait::stopRequested:
                continue;
            case eSocketWait::timedOut:
                if (shouldAbandon())
                    return rvAbandon;
                continue;
            }
        } else {
            got = socket.receive(buffer.endPtr(), room);
        }
        if (got < 0) {
            logSocketError("Receive recv");
            return rvOSNetworkError;
        }
        if (got == 0)
            return rvClosed;
        int n = static_cast<int>(got);
        buffer.commitWritten(n);
        bytesThisReceive += n;
        gotData = true;
        // Tested after the bytes are stored, so the limit can be passed by up to one read: with a
        // maximum of 1000, 900 held and 300 arriving, all 1200 stay in the buffer. The quantum
        // below counts this call's bytes alone, and reaching it ends the call as a success.
        if (maxReceiveSize > 0 && buffer.size() > maxReceiveSize)
            return rvLimitExceeded;
        if (receiveQuantum > 0 && bytesThisReceive >= receiveQuantum)
            return rvEmpty;
        // Less than the room it had: the socket held nothing more, as a look
        // now would tell at the cost of a call; unless the wait saw the peer's
        // end behind the data, which the next call reports.
        if (static_cast<std::size_t>(n) < room && !socket.sawHangUp())
            return rvEmpty;
    }
}

// Waits in steps of at most stopCheckMillis so a stop request is noticed in between. With steps of
// 1000 ms, a span of 2500 ms is asked for as 1000, 1000 and about 500. Even a span of 0 makes one
// try of 1 ms. The ready result means only that the call came back with something: got may be
// data, 0 for the peer's end or an error, which the caller sorts out.
eSocketWait sXPSocketConnection::receiveFirst(char* into, std::size_t room, sXPTimeSpanMillis span, long& got)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(span.count);
    for (;;) {
        // Rounded up, so that a first step of a whole second asks for the
        // time-out the socket was accepted with.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        got = socket.receiveWithin(into, room, static_cast<int>(std::clamp<std::int64_t>(left, 1, stopCheckMillis)));
        if (got != -2)
            return eSocketWait::ready;
        if (clock::now() >= deadline)
            return eSocketWait::timedOut;
        if (isStopRequested())
            return eSocketWait::stopRequested;
    }
}

ereturnvalue sXPSocketConnection::send()
{
    sXPByteBuffer& buffer = *sendBuffer;
    buffer.clampMarks();
    if (buffer.isEmpty() || buffer.endMark() <= buffer.startMark())
        return rvEmpty;
    ereturnvalue result = rvOK;
    try {
        const char* next = buffer.startPtr();
        std::int32_t left = buffer.endMark() - buffer.startMark();
        const std::int32_t chunk = sendChunk > 0 ? sendChunk : left;
        for (bool firstPiece = true; left > 0; firstPiece = false) {
            std::int32_t piece = std::min(left, chunk);
            if (!firstPiece)
                sleepMillis(sXPTimeSpanMillis(0));
            result = sendPiece(next, piece);
            if (result != rvOK)
                break;
            // Counts whole pieces only. For 100000 bytes in chunks of 40000 the pieces are 40000,
            // 40000 and 20000; a failure inside the third leaves 80000 added.
            totalSent += static_cast<std::uint64_t>(piece);
            next += piece;
            left -= piece;
        }
        buffer.compact();
        lastSend.setNow();
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    return result;
}

ereturnvalue sXPSocketConnection::sendPiece(const char* bytes, std::int32_t n)
{
    std::int32_t sent = 0;
    while (sent < n) {
        long taken = socket.send(bytes + sent, static_cast<std::size_t>(n - sent));
        if (taken < 0) {
            logSocketError("Send");
            return rvOSNetworkError;
        }
        if (taken > 0) {
            sent += static_cast<std::int32_t>(taken);
            // Progress counts as activity, so a slow reader is not idle.
            lastSend.setNow();
            continue;
        }
        // Nothing was taken, so the socket is full. An rvOK here means try again from the same
        // offset, either because there is room or because the time-out did not end the connection.
        const ereturnvalue waited = waitUntilWritable();
        if (waited != rvOK)
            return waited;
    }
    return rvOK;
}

ereturnvalue sXPSocketConnection::waitUntilWritable()
{
    sXPTimeSpanMillis span;
    selectTimeout(span);
    switch (waitForSocket(true, span)) {
    case eSocketWait::ready:
        return rvOK;
    case eSocketWait::failed:
        logSocketError("Send");
        return rvOSNetworkError;
    case eSocketWait::stopRequested:
        return rvTerminationRequest;
    case eSocketWait::timedOut:
        return afterSendTimeout();
    }
    return rvOK;
}

ereturnvalue sXPSocketConnection::afterSendTimeout()
{
    if (isStopRequested())
        return rvTerminationRequest;
    if (shouldAbandon())
        return rvAbandon;
    return rvOK;
}

// Sends the pieces straight from the caller's memory, which must stay valid until the return. The
// position is the pair next and done, so a partial send resumes in the middle of a piece.
ereturnvalue sXPSocketConnection::sendGathered(std::span<const std::string_view> pieces, bool moreFollows)
{
    constexpr std::size_t maxPieces = 8;
    const std::size_t chunk =
        sendChunk > 0 ? static_cast<std::size_t>(sendChunk) : std::numeric_limits<std::size_t>::max();
    std::size_t next = 0;  // the first piece not wholly sent
    std::size_t done = 0;  // bytes of that piece already sent
    for (;;) {
        // Also steps over empty pieces, so at least one byte is offered below and a 0 from the
        // socket can only mean that it is full.
        while (next < pieces.size() && done == pieces[next].size()) {
            ++next;
            done = 0;
        }
        if (next == pieces.size())
            return rvOK;
        sOSSendPiece wire[maxPieces];
        int count = 0;
        std::size_t offered = 0;
        for (std::size_t i = next; i < pieces.size() && count < static_cast<int>(maxPieces) && offered < chunk; ++i) {
            const std::string_view rest = pieces[i].substr(i == next ? done : 0);
            // The last piece is cut to fit the chunk: with a chunk of 1000, pieces of 300 and 900
            // are offered as 300 and 700.
            const std::size_t size = std::min(rest.size(), chunk - offered);
            wire[count++] = {rest.data(), size};
            offered += size;
        }
        const long taken = socket.sendGather(wire, count, moreFollows);
        if (taken < 0) {
            logSocketError("Send");
            return rvOSNetworkError;
        }
        if (taken == 0) {
            const ereturnvalue waited = waitUntilWritable();
            if (waited != rvOK)
                return waited;
            continue;
        }
        totalSent += static_cast<std::uint64_t>(taken);
        lastSend.setNow();
        // Moves the position over what was taken. For pieces of 100, 0 and 50 bytes with 120
        // taken, it passes the first, steps over the empty one and stops at byte 20 of the third,
        // leaving 30.
        for (auto left = static_cast<std::size_t>(taken); left > 0;) {
            const std::size_t step = std::min(left, pieces[next].size() - done);
            done += step;
            left -= step;
            if (done == pieces[next].size() && left > 0) {
                ++next;
                done = 0;
            }
        }
    }
}

ereturnvalue sXPSocketConnection::sendFileRange(int fileHandle, std::uint64_t offset, std::uint64_t length,
                                                std::uint64_t& sent)
{
    const std::uint64_t chunk =
        sendChunk > 0 ? static_cast<std::uint64_t>(sendChunk) : std::numeric_limits<std::int32_t>::max();
    sent = 0;
    // The first piece goes without waiting: most answers fit the socket's
    // buffer at once.
    bool mayWait = false;
    while (sent < length) {
        // Worked out afresh from sent on each pass, so the position does not depend on what the
        // call does with its argument.
        std::uint64_t at = offset + sent;
        const auto count = static_cast<std::size_t>(std::min(length - sent, chunk));
        // Each wait of a full socket ends within the stop check's interval.
        const long taken = socket.sendFile(fileHandle, at, count, mayWait ? static_cast<int>(stopCheckMillis) : 0);
        // The file gave no more bytes before length was reached. This still returns rvOK, so the
        // caller has to compare sent with length.
        if (taken == 0)
            return rvOK;
        if (taken == -1) {
            logSocketError("Send");
            return rvOSNetworkError;
        }
        if (taken > 0) {
            sent += static_cast<std::uint64_t>(taken);
            totalSent += static_cast<std::uint64_t>(taken);
            lastSend.setNow();
        }
        if (sent == length)
            break;
        // The first try had no waiting time, so a full socket there is no time-out and
        // afterSendTimeout() is not asked. The watch is lent at most once per call, and not at all
        // when the first piece finishes the range.
        if (!mayWait) {
            // The rest holds this thread while the peer reads: the
            // connections parked beside this one get another meanwhile.
            mayWait = true;
            sOSSocketPark::lendWatch();
        } else if (taken == -2) {
            // Asked after each full wait of stopCheckMillis, whereas the other two routes ask it
            // after the select time-out.
            const ereturnvalue waited = afterSendTimeout();
            if (waited != rvOK)
                return waited;
        }
    }
    return rvOK;
}
