#include "webserver/http_connection.h"

#include <algorithm>
#include <utility>

#include "foundation/system_log.h"
#include "webserver/counter_clamp.h"
#include "webserver/http_limits.h"
#include "webserver/lingering_closer.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"

namespace {

using steadyClock = std::chrono::steady_clock;

std::int64_t millisSince(steadyClock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steadyClock::now() - then).count();
}

}  // namespace

sHTTPSecServerConnection::sHTTPSecServerConnection() : acceptedAt(steadyClock::now())
{
    name = "sHTTPSecServerConnection";
    selectBeforeReceive = true;
    selectTimeoutSpan = sXPTimeSpanMillis(1000);
    stopWait = sXPTimeSpanMillis(15);
    // Without a configured receive limit, one client still cannot make the
    // receive buffer hold more than the largest request the parser takes.
    maxReceiveSize = httpDefaultMaxBodyBytes + httpMaxHeadBytes;
    // A body that streams in is handed to the parser in steps of this much,
    // so the receive buffer stays small whatever the body's size.
    receiveQuantum = 256 * 1024;
    // Requests come one at a time: a wait and a receive in one call each. An
    // end of input behind a request is seen by the next receive.
    waitInReceive = true;
}

sHTTPSecServerConnection::~sHTTPSecServerConnection()
{
    stop();
    countClosed();
}

void sHTTPSecServerConnection::accepted()
{
    try {
        openResult = sHTTPServerStats::instance()->connectionOpened(getId(), peer.text, clientRecord);
    } catch (ereturnvalue code) {
        openResult = code;
    } catch (...) {
        openResult = rvOSException;
    }
    counted = true;
}

void sHTTPSecServerConnection::countClosed()
{
    if (counted.exchange(false))
        sHTTPServerStats::instance()->connectionClosed(peer.text, totalSent, totalReceived);
}

ereturnvalue sHTTPSecServerConnection::onEnd()
{
    return sXPSocketConnection::onEnd();
}

bool sHTTPSecServerConnection::headOverdue() const
{
    return !headSeen && millisSince(acceptedAt) > headTimeout.count;
}

bool sHTTPSecServerConnection::shouldAbandon()
{
    if (isStopRequested() || headOverdue())
        return true;
    // Nothing sent or received yet: the connection has been idle since the accept.
    const bool neverActive = lastSend.isZero() && lastReceive.isZero();
    const sXPTimeSpanMillis idle = neverActive ? getRunTime() : idleTime();
    return idle.getTicks() > idleTimeout.getTicks();
}

ereturnvalue sHTTPSecServerConnection::run()
{
    ereturnvalue result = rvOK;
    resumed = std::exchange(parked, false);
    if (!resumed) {
        receivedMark = 0;
        // A connection that no listener accepted counts itself now.
        if (!counted)
            accepted();
        result = openResult;
    }
    try {
        if (result == rvOK)
            result = receiveAndServe();
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    // Waiting parked for the next request: run comes again.
    if (parked)
        return rvOK;
    dropPending();
    spareRequest.reset();
    reusedResponse.reset();
    shutdownSend();
    closeSocket();
    countClosed();
    // Given back on this thread rather than by the listener that deletes the
    // ended connection: the listener's time is every client's.
    receiveBuffer->clear();
    sendBuffer->clear();
    clientRecord.reset();
    return result;
}

ereturnvalue sHTTPSecServerConnection::receiveAndServe()
{
    for (;;) {
        ereturnvalue r = receiveNext();
        if (parked)
            return rvOK;
        if (r == rvClosed && receiveBuffer->size() > 0) {
            // The client's end of input came with requests still unread: each
            // complete one is answered, then the connection closes; an
            // incomplete one goes.
            serveRequests(false);
            lingeringClose();
            return r;
        }
        if (r == rvOK || r == rvLimitExceeded) {
            // A full receive buffer only pauses reading until the parser has
            // taken what is there: whether a request is too large depends on
            // its own head and body, not on how its bytes came or what came
            // with them. Bytes the parser leaves past the limit are refused.
            r = serveRequests(false);
            if (r == rvOK && maxReceiveSize > 0 && receiveBuffer->size() > maxReceiveSize)
                r = serveRequests(true);
            if (r != rvOK) {
                // The server ends the connection while the client may still be sending.
                lingeringClose();
                return r;
            }
            if (!headOverdue())
                continue;
            r = rvAbandon;
        }
        if (r == rvAbandon && headOverdue()) {
            // Whatever it sent, at whatever rate: the client is not let hold the connection.
            sXPSystemLog::instance()->log(logInfo, "Request head not received in time", peer.text);
            return rvOK;
        }
        return r == rvAbandon ? rvOK : r;
    }
}

ereturnvalue sHTTPSecServerConnection::receiveNext()
{
    const bool betweenRequests = requestCount > 0 && !pending && receiveBuffer->size() == 0;
    if (!betweenRequests)
        return receive();
    if (std::exchange(resumed, false)) {
        const ereturnvalue r = receiveReady();
        if (r != rvEmpty)
            return r;
        // Woken by its step: what a wait that ran out would decide.
        if (isStopRequested())
            return rvTerminationRequest;
        if (shouldAbandon())
            return rvAbandon;
    }
    // Just answered: the next request is seldom there yet, so no look first.
    if (!continueWhenReadable(socket.handle()))
        return receive();
    parked = true;
    return rvOK;
}

void sHTTPSecServerConnection::startRequest()
{
    pending = spareRequest ? std::move(spareRequest) : std::make_unique<sHTTPServerRequest>();
    pending->clientAddress = peer.text;
    pending->clientPort = static_cast<std::int32_t>(peer.port);
    pending->localAddress = local.text;
    pending->localPort = static_cast<std::int32_t>(local.port);
    pending->setMaxBodySize(sHTTPServerSettings::instance()->tcpMaxReceiveSize());
    bodyDecided = false;
    bodyRefused = false;
}

void sHTTPSecServerConnection::dropPending()
{
    pending.reset();
    bodyShare.release();
}

ereturnvalue sHTTPSecServerConnection::answerPending(bool tooLarge)
{
    pending->stampReceived();
    pending->bytesReceived = clampCounter(totalReceived - receivedMark);
    receivedMark = totalReceived;
    const ereturnvalue result = dispatch(*pending, tooLarge);
    // The thread of a connection that stays open goes on to serve parked
    // connections, each a short piece of work: woken, it waits for a free
    // processor rather than cut into another thread's answer. A new
    // connection is served at once.
    if (++requestCount == 1 && result == rvOK)
        preferThroughput();
    // The body has been handed on: its memory goes back now.
    pending->restart();
    bodyShare.release();
    spareRequest = std::move(pending);
    return result;
}

ereturnvalue sHTTPSecServerConnection::serveRequests(bool tooLarge)
{
    ereturnvalue result = rvOK;
    try {
        while (result == rvOK && receiveBuffer->size() > 0) {
            // A request whose head or body is still arriving keeps its object,
            // so the parser resumes it instead of reading its body as a new request.
            if (!pending)
                startRequest();
            ereturnvalue parse = pending->feed(*receiveBuffer, false);
            // Too much for the receive buffer or the parser: answered as a request, with 400.
            const bool refuseAsTooLarge = tooLarge || parse == rvLimitExceeded;
            if (refuseAsTooLarge)
                parse = rvOK;
            if (parse == rvOK || parse == rvIncomplete)
                headSeen = true;
            switch (parse) {
            case rvOK:
                result = refuseAsTooLarge ? rvOK : holdBody();
                if (result == rvOK)
                    result = answerPending(refuseAsTooLarge);
                break;
            case rvEmpty:
                return rvOK;
            case rvIncomplete:
                result = awaitBody();
                if (result == rvOK)
                    return rvOK;
                break;
            case rvUnknownFormat:
                sXPSystemLog::instance()->log(logInfo, "Request Error: Unknown format", "");
                result = rvAbandon;
                break;
            default:
                receiveBuffer->setMarks(0, receiveBuffer->size());
                receiveBuffer->compact();
                result = rvAbandon;
                break;
            }
        }
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    if (result != rvOK)
        dropPending();
    return result;
}

ereturnvalue sHTTPSecServerConnection::holdBody()
{
    sHTTPServerRequest& request = *pending;
    const std::int64_t announced = request.bodyMode() == httpBodyContentLength ? request.contentLength() : 0;
    const std::int64_t size = request.body().size();
    if (bodyShare.growTo(std::max(announced, size)))
        return rvOK;
    // The body is never read: the answer closes the connection.
    bodyRefused = true;
    const ereturnvalue result = answerPending(false);
    return result == rvOK ? rvAbandon : result;
}

ereturnvalue sHTTPSecServerConnection::awaitBody()
{
    sHTTPServerRequest& request = *pending;
    if (!bodyDecided) {
        bodyDecided = true;
        request.stampReceived();
        // The parser reads the head's fields once the body is complete too;
        // the decision needs them now (the Host among them).
        request.finalizeHeaders();
        if (answerKnownBeforeBody(request)) {
            // The answer does not depend on the body: give it now and close,
            // so the body that may still come is neither held nor read as a request.
            const ereturnvalue result = answerPending(false);
            return result == rvOK ? rvAbandon : result;
        }
        const ereturnvalue held = holdBody();
        if (held != rvOK)
            return held;
        // An HTTP/1.1 client that asked waits for a 100 before it sends its
        // body; one that has begun sending it needs none.
        const bool wantsContinue = request.expectsContinue() && request.majorVersion() == 1 &&
                                   request.minorVersion() >= 1 && request.body().size() == 0;
        return wantsContinue ? sendInterimContinue() : rvOK;
    }
    return holdBody();
}

void sHTTPSecServerConnection::lingeringClose()
{
    if (!isSocketValid() || isStopRequested())
        return;
    if (clientEnds && receiveBuffer->size() == 0 && !pending && !socketReadable())
        return;
    shutdownSend();
    receiveBuffer->clear();
    sHTTPLingeringCloser::instance().take(releaseSocket());
}
