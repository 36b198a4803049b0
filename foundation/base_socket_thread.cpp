/*
 * Couples a thread with one socket: the socket is created here or handed in, waited on in short
 * steps and closed when the thread ends, while another thread may interrupt it. Replacing,
 * releasing, closing and interrupting take the same mutex, so a handle is not closed halfway
 * through a shutdown. A remembered creation failure lets the error code and the log line tell a
 * refused socket from one that was never made.
 */
#include "foundation/base_socket_thread.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "foundation/system_log.h"
#include "foundation/winsock.h"
#include "platform/os_socket_errors.h"

sXPBaseSocketThread::sXPBaseSocketThread()
{
    name = "sXPBaseSocketThread";
}

sXPBaseSocketThread::~sXPBaseSocketThread()
{
    stop();
}

bool sXPBaseSocketThread::supportsStopRequest()
{
    return true;
}

ereturnvalue sXPBaseSocketThread::onEnd()
{
    // exchange returns the previous flag, so of several callers the first closes the socket and
    // later ones do nothing.
    if (!cleanedUp.exchange(true))
        closeSocket();
    return rvOK;
}

void sXPBaseSocketThread::interrupt()
{
    std::lock_guard guard(socketMutex);
    if (socket.isValid())
        socket.shutdownBoth();
}

void sXPBaseSocketThread::setSocket(sOSSocket&& newSocket)
{
    std::lock_guard guard(socketMutex);
    socket = std::move(newSocket);
    creationFailed = false;
}

sOSSocket sXPBaseSocketThread::releaseSocket()
{
    std::lock_guard guard(socketMutex);
    return std::move(socket);
}

void sXPBaseSocketThread::closeSocket()
{
    std::lock_guard guard(socketMutex);
    socket.close();
    creationFailed = false;
}

bool sXPBaseSocketThread::shouldAbandon()
{
    return false;
}

void sXPBaseSocketThread::selectTimeout(sXPTimeSpanMillis& out) const
{
    out = selectTimeoutSpan;
}

void sXPBaseSocketThread::zeroTimeout(sXPTimeSpanMillis& out) const
{
    out = sXPTimeSpanMillis(0);
}

void sXPBaseSocketThread::shutdownSend()
{
    if (socket.isValid())
        shutdownSendOnce(socket);
}

void sXPBaseSocketThread::shutdownSendOnce(sOSSocket& target)
{
    if (shutdownDone)
        return;
    shutdownDone = true;
    target.shutdownSend();
}

int32_t sXPBaseSocketThread::lastError()
{
    // With neither a socket nor a failed creation, the system's last error would belong to some
    // unrelated call, so 1 is stored instead.
    lastErrorCode = (socket.isValid() || creationFailed) ? sOSSocketErrors::lastError() : 1;
    return lastErrorCode;
}

void sXPBaseSocketThread::logSocketError(const char* where)
{
    std::string text;
    if (where && *where) {
        text = where;
        text += ". ";
    }
    socketErrorText(lastError(), text);
    text += "; thread[" + std::to_string(getNumber()) + "] socket[" + std::to_string(socketValue()) + "]";
    sXPSystemLog::instance()->log(logDebug, text);
}

int sXPBaseSocketThread::socketValue() const
{
    if (socket.isValid())
        return socket.handle();
    return creationFailed ? -1 : 0;
}

bool sXPBaseSocketThread::createSocket()
{
    sOSSocket created = sOSSocket::createStream();
    bool ok = created.isValid();
    setSocket(std::move(created));
    // Has to follow setSocket, which resets the flag; ok is taken before the move because created
    // gives its socket away there.
    creationFailed = !ok;
    return ok;
}

eSocketWait sXPBaseSocketThread::waitForSocket(bool writable, sXPTimeSpanMillis span)
{
    using clock = std::chrono::steady_clock;
    const bool unlimited = span.count < 0;
    const auto deadline = clock::now() + std::chrono::milliseconds(unlimited ? 0 : span.count);
    for (;;) {
        std::int64_t step = stopCheckMillis;
        if (!unlimited) {
            // A span of 2500 ms waits in steps of about 1000, 1000 and 500 ms; a span of 0 looks
            // at the socket once and then times out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            step = std::clamp<std::int64_t>(left, 0, stopCheckMillis);
        }
        int ms = static_cast<int>(step);
        eOSWait waited = writable ? socket.waitWritable(ms) : socket.waitReadable(ms);
        if (waited == eOSWait::ready)
            return eSocketWait::ready;
        if (waited == eOSWait::failed)
            return eSocketWait::failed;
        // The deadline is tested before the stop request, so a wait that meets both reports
        // timedOut.
        if (!unlimited && clock::now() >= deadline)
            return eSocketWait::timedOut;
        if (isStopRequested())
            return eSocketWait::stopRequested;
    }
}
