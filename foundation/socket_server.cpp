#include "foundation/socket_server.h"

#include <mutex>
#include <utility>

#include "foundation/system_log.h"
#include "platform/os_resolver.h"
#include "platform/os_socket_errors.h"

namespace {

// How long the accept loop rests when the system has no descriptors or
// buffers left, instead of spinning on a listener that stays readable.
constexpr std::int64_t resourceShortagePauseMillis = 100;

bool isResourceShortage(int wsaError)
{
    return wsaError == wsaEMFILE || wsaError == wsaENOBUFS;
}

// An accept that fails because the socket no longer listens (it was shut down
// or closed under the loop). poll reports such a socket readable for ever, so
// this is where the loop learns that its socket is gone.
bool isListenerGone(int wsaError)
{
    return wsaError == wsaEINVAL || wsaError == wsaEBADF || wsaError == wsaENOTSOCK;
}

}  // namespace

sXPSocketServer::sXPSocketServer() : clients(std::make_unique<sXPThreadList>())
{
    name = "sXPSocketServer";
    selectBeforeReceive = true;
}

sXPSocketServer::~sXPSocketServer()
{
    stop();
    clients.reset();
}

ereturnvalue sXPSocketServer::notify(std::int32_t a, std::int32_t b)
{
    try {
        std::lock_guard<sXPThread> guard(*this);
        return clients->notifyAll(a, b);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

std::int32_t sXPSocketServer::port()
{
    try {
        std::lock_guard<sXPThread> guard(*this);
        return listenPort;
    } catch (...) {
        return -1;
    }
}

void sXPSocketServer::setPort(std::int32_t value)
{
    std::lock_guard<sXPThread> guard(*this);
    listenPort = value;
}

void sXPSocketServer::setStatus(ereturnvalue code)
{
    try {
        std::lock_guard<sXPThread> guard(*this);
        status = code;
    } catch (ereturnvalue thrown) {
        status = thrown;
    } catch (...) {
        status = rvOSException;
    }
    statusEvent.set(0);
}

ereturnvalue sXPSocketServer::waitStatus()
{
    try {
        statusEvent.wait();
        std::lock_guard<sXPThread> guard(*this);
        return status;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSError;
    }
}

std::string sXPSocketServer::failureReason()
{
    std::lock_guard<sXPThread> guard(*this);
    return listenFailure;
}

ereturnvalue sXPSocketServer::run()
{
    ereturnvalue result;
    try {
        result = listenOnPort();
        if (result != rvOK) {
            // The failed call's error is still this thread's last one.
            std::lock_guard<sXPThread> guard(*this);
            listenFailure = sOSSocketErrors::message(sOSSocketErrors::lastError());
        } else {
            setStatus(rvOK);
            result = acceptClients();
        }
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    setStatus(rvComplete);
    clients->requestStopAll();
    closeSocket();
    if (deleteClientsAtEnd)
        deleteAllClients();
    return result;
}

ereturnvalue sXPSocketServer::listenOnPort()
{
    if (!createSocket()) {
        logSocketError("Create socket");
        return rvOSError;
    }
    socket.setReuseAddress();
    std::uint32_t ip = bindAddress.empty() ? 0 : sOSResolver::parseAddress(bindAddress);
    if (!socket.bind({ip, static_cast<std::uint16_t>(port())})) {
        logSocketError("Bind");
        return rvOSNetworkError;
    }
    // Port 0 lets the system choose; the owner reads the chosen port back.
    sOSSocketAddress bound;
    if (port() == 0 && socket.localAddress(bound))
        setPort(bound.port);
    if (!socket.listen(maxClients)) {
        logSocketError("Listen");
        return rvOSError;
    }
    acceptWithoutWait = socket.setNonBlocking();
    // Connections then begin with the receive time-out of their waits' steps;
    // a failure only costs each connection a call.
    socket.setAcceptedReceiveTimeout(static_cast<int>(stopCheckMillis));
    // A failure only costs the clients time.
    if (clientsNoDelay)
        socket.setNoDelay();
    // A listener on one address gives every client that address as its local
    // one, so no call needs to ask.
    boundLocal = {ip, static_cast<std::uint16_t>(port())};
    knowsLocalAddress = ip != 0;
    return rvOK;
}

ereturnvalue sXPSocketServer::acceptClients()
{
    ereturnvalue result = rvOK;
    // After a client was taken more may wait: they are taken without a wait
    // before each, until the listener has none.
    bool mayHaveMore = false;
    try {
        for (;;) {
            if (isStopRequested())
                return result;
            if (!mayHaveMore) {
                sXPTimeSpanMillis span;
                selectTimeout(span);
                switch (waitForSocket(false, span)) {
                case eSocketWait::ready:
                    break;
                case eSocketWait::failed:
                    logSocketError("Accept Clients select");
                    return rvOSNetworkError;
                case eSocketWait::stopRequested:
                    continue;
                case eSocketWait::timedOut:
                    if (shouldAbandon())
                        return rvAbandon;
                    continue;
                }
            }
            purgeEndedClients();
            sOSSocketAddress peerAddress;
            sOSSocket client = socket.accept(peerAddress);
            mayHaveMore = acceptWithoutWait && client.isValid();
            if (!client.isValid() && acceptWithoutWait && sOSSocketErrors::lastError() == wsaEWOULDBLOCK)
                continue;  // none waiting after all
            if (!client.isValid()) {
                result = rvOSNetworkError;
                const int error = sOSSocketErrors::lastError();
                logSocketError("Accept Clients select");
                if (isListenerGone(error))
                    return result;
                if (isResourceShortage(error))
                    sleepMillis(sXPTimeSpanMillis(resourceShortagePauseMillis));
                continue;
            }
            if (clients->countAlive() >= maxClients) {
                result = rvOSNetworkError;
                sXPSystemLog::instance()->log(logDebug, "Client connection rejected, too many clients");
                client.shutdownSend();
                continue;  // the socket closes as it goes out of scope
            }
            result = takeClient(std::move(client), peerAddress, result);
        }
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPSocketServer::takeClient(sOSSocket client, const sOSSocketAddress& peerAddress,
                                         ereturnvalue result)
{
    std::unique_ptr<sXPSocketConnection> conn(createConnection());
    if (!conn) {
        client.shutdownSend();
        return result;
    }
    sOSSocketAddress localAddress = boundLocal;
    const bool haveLocal = knowsLocalAddress || client.localAddress(localAddress);
    conn->setSocket(std::move(client));
    conn->setPeerAddress(peerAddress);
    conn->accepted();
    if (clientSendBufferSize > 0)
        conn->setSendBufferSize(clientSendBufferSize);
    if (clientReceiveBufferSize > 0)
        conn->setReceiveBufferSize(clientReceiveBufferSize);
    if (clientSendChunk > 0)
        conn->sendChunk = clientSendChunk;
    if (clientMaxReceiveSize > 0)
        conn->maxReceiveSize = clientMaxReceiveSize;
    if (!haveLocal) {
        conn.reset();
        logSocketError("Accept Clients getsockname");
        return rvOSNetworkError;
    }
    conn->setLocalAddress(localAddress);
    result = conn->applySocketOptions();
    if (result != rvOK)
        return result;
    sXPSocketConnection* started = conn.release();
    {
        std::lock_guard<sXPThread> guard(*this);
        clients->add(started);
    }
    ereturnvalue startResult = started->start();
    if (startResult != rvOK) {
        // Never counted as alive: removing it deletes it and closes its socket.
        std::lock_guard<sXPThread> guard(*this);
        clients->remove(started->getId());
        return startResult;
    }
    return result;
}

ereturnvalue sXPSocketServer::purgeEndedClients()
{
    if (!clients)
        return rvOK;
    std::lock_guard<sXPThread> guard(*this);
    return clients->deleteEnded();
}

void sXPSocketServer::deleteAllClients()
{
    // Taken out under the lock, deleted outside it: each deletion may wait for
    // its thread, and notify must not wait that long.
    std::unique_ptr<sXPThreadList> ending;
    {
        std::lock_guard<sXPThread> guard(*this);
        ending = std::exchange(clients, std::make_unique<sXPThreadList>());
    }
    ending.reset();
}
