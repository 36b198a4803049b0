#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/result_codes.h"
#include "foundation/thread.h"
#include "foundation/time_span.h"
#include "platform/os_socket.h"

// What a stepped wait on the socket ended with.
enum class eSocketWait { ready, timedOut, failed, stopRequested };

// A thread that owns one socket: it waits for the socket, closes it once and
// reports socket errors to the system log. Waits run in steps of at most one
// second and look at the stop request between steps; a stop that is not heeded
// within the stop wait is enforced by shutting the socket down (interrupt).
class sXPBaseSocketThread : public sXPThread {
public:
    sXPBaseSocketThread();
    ~sXPBaseSocketThread() override;

    bool supportsStopRequest() override;
    // Closes the socket, once per object.
    ereturnvalue onEnd() override;
    // Shuts the socket down both ways, so a blocked call on it returns.
    void interrupt() override;

    // The thread owns the socket from now on.
    virtual void setSocket(sOSSocket&& newSocket);
    virtual void closeSocket();
    // Hands the socket over, open: the thread has none afterwards.
    sOSSocket releaseSocket();
    // Asked whenever a wait has run its full time-out with nothing there; true
    // ends the wait with 19. Never here.
    virtual bool shouldAbandon();

    // The select time-out, and a zero one (only look), as spans for the waits.
    void selectTimeout(sXPTimeSpanMillis& out) const;
    void zeroTimeout(sXPTimeSpanMillis& out) const;
    void shutdownSend();
    // Shuts the given socket down for sending unless that was done already.
    void shutdownSendOnce(sOSSocket& target);
    // The last socket error of this thread; 1 when the thread has no socket.
    int32_t lastError();
    // One level-7 line: "where. Socket error: NAME; thread[n] socket[s]" (where
    // and its ". " only when where is neither null nor empty).
    void logSocketError(const char* where);

    bool isSocketValid() const { return socket.isValid(); }
    // Bytes, an end of input or an error are there to be read now.
    bool socketReadable() const { return socket.waitReadable(0) == eOSWait::ready; }
    // The socket's value as the log shows it: 0 for none, -1 for a failed creation.
    int socketValue() const;

    bool selectBeforeReceive = false;
    sXPTimeSpanMillis selectTimeoutSpan{5000};

protected:
    // The longest a wait goes without looking at the stop request.
    static constexpr std::int64_t stopCheckMillis = 1000;

    // Makes the thread's socket; false (and the failure kept for lastError and
    // the log) when the system refuses one.
    bool createSocket();
    // Waits until the socket is readable (or writable) for at most span; a
    // negative span waits without limit. Watches the stop request at least
    // once a second.
    eSocketWait waitForSocket(bool writable, sXPTimeSpanMillis span);

    sOSSocket socket;
    bool shutdownDone = false;
    int32_t lastErrorCode = 0;

private:
    // Guards closing and shutting down, which the stopping thread may do
    // (interrupt) while the owner closes.
    std::mutex socketMutex;
    bool creationFailed = false;
};
