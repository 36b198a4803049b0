#include "webserver/http_connection.h"

#include "foundation/system_log.h"
#include "webserver/counter_clamp.h"
#include "webserver/http_limits.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"

sHTTPSecServerConnection::sHTTPSecServerConnection()
{
    name = "sHTTPSecServerConnection";
    selectBeforeReceive = true;
    selectTimeoutSpan = sXPTimeSpanMillis(1000);
    stopWait = sXPTimeSpanMillis(15);
    // Without a configured receive limit, one client still cannot make the
    // receive buffer hold more than the largest request the parser takes.
    maxReceiveSize = httpDefaultMaxBodyBytes + httpMaxHeadBytes;
}

sHTTPSecServerConnection::~sHTTPSecServerConnection()
{
    stop();
}

ereturnvalue sHTTPSecServerConnection::onEnd()
{
    return sXPSocketConnection::onEnd();
}

bool sHTTPSecServerConnection::shouldAbandon()
{
    if (isStopRequested())
        return true;
    // Nothing sent or received yet: the connection has been idle since the accept.
    const bool neverActive = lastSend.isZero() && lastReceive.isZero();
    const sXPTimeSpanMillis idle = neverActive ? getRunTime() : idleTime();
    return idle.getTicks() > idleTimeout.getTicks();
}

ereturnvalue sHTTPSecServerConnection::run()
{
    receivedMark = 0;
    sHTTPServerStats* stats = sHTTPServerStats::instance();
    ereturnvalue result;
    try {
        result = stats->connectionOpened(getId(), peer.text, clientRecord);
        if (result == rvOK)
            result = receiveAndServe();
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    pending.reset();
    spareRequest.reset();
    reusedResponse.reset();
    shutdownSend();
    closeSocket();
    stats->connectionClosed(peer.text, totalSent, totalReceived);
    // Given back on this thread rather than by the listener that deletes the
    // ended connection: the listener's time is every client's.
    receiveBuffer->clear();
    sendBuffer->clear();
    clientRecord.reset();
    std::vector<char>().swap(filePiece);
    return result;
}

ereturnvalue sHTTPSecServerConnection::receiveAndServe()
{
    for (;;) {
        ereturnvalue r = receive();
        if (r == rvOK || r == rvLimitExceeded) {
            // A full receive buffer only pauses reading until the parser has
            // taken what is there: whether a request is too large depends on
            // its own head and body, not on how its bytes came or what came
            // with them. Bytes the parser leaves past the limit are refused.
            r = serveRequests(false);
            if (r == rvOK && maxReceiveSize > 0 && receiveBuffer->size() > maxReceiveSize)
                r = serveRequests(true);
            if (r == rvOK)
                continue;
            // The server ends the connection while the client may still be sending.
            drainBeforeClose();
            return r;
        }
        return r == rvAbandon ? rvOK : r;
    }
}

void sHTTPSecServerConnection::startRequest()
{
    pending = spareRequest ? std::move(spareRequest) : std::make_unique<sHTTPServerRequest>();
    pending->clientAddress = peer.text;
    pending->clientPort = static_cast<std::int32_t>(peer.port);
    pending->localAddress = local.text;
    pending->localPort = static_cast<std::int32_t>(local.port);
    pending->setMaxBodySize(sHTTPServerSettings::instance()->tcpMaxReceiveSize());
    continueSent = false;
}

ereturnvalue sHTTPSecServerConnection::answerPending(bool tooLarge)
{
    pending->stampReceived();
    pending->bytesReceived = clampCounter(totalReceived - receivedMark);
    receivedMark = totalReceived;
    const ereturnvalue result = dispatch(*pending, tooLarge);
    ++requestCount;
    pending->restart();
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
            lastRequestWhole = parse == rvOK && !refuseAsTooLarge;
            switch (parse) {
            case rvOK:
                result = answerPending(refuseAsTooLarge);
                break;
            case rvEmpty:
                return rvOK;
            case rvIncomplete:
                return awaitBody();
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
        pending.reset();
    return result;
}

ereturnvalue sHTTPSecServerConnection::awaitBody()
{
    sHTTPServerRequest& request = *pending;
    // An HTTP/1.1 client that asked waits for a 100 before it sends its body;
    // one that has begun sending it needs none.
    const bool wantsContinue = request.expectsContinue() && request.majorVersion() == 1 &&
                               request.minorVersion() >= 1 && request.body().size() == 0;
    if (continueSent || !wantsContinue)
        return rvOK;
    continueSent = true;
    request.stampReceived();
    if (!answerKnownBeforeBody(request))
        return sendInterimContinue();
    // The answer does not depend on the body: give it now and close, so the
    // body that may still come is never read as a request.
    lastRequestWhole = false;
    const ereturnvalue result = answerPending(false);
    return result == rvOK ? rvAbandon : result;
}

void sHTTPSecServerConnection::drainBeforeClose()
{
    if (!isSocketValid() || isStopRequested())
        return;
    shutdownSend();
    // The client sent its request whole and nothing after it: it waits for
    // the answer and sends no more, so closing at once cannot reset the
    // connection under an answer it has still to read.
    if (lastRequestWhole && receiveBuffer->size() == 0 && waitReadable(true) == rvEmpty)
        return;
    if (waitReadable(false) != rvOK)
        return;
    receiveBuffer->clear();
    receive();
    receiveBuffer->clear();
}
