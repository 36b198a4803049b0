#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/base_socket_thread.h"
#include "foundation/signal_event.h"
#include "foundation/socket_connection.h"
#include "foundation/thread_list.h"

// A listening thread: binds and listens on one address and port, accepts
// clients and starts one connection thread per client, made by the derived
// class's createConnection, up to the client limit. The server owns its
// connections through its client list.
class sXPSocketServer : public sXPBaseSocketThread {
public:
    sXPSocketServer();
    // Stops the thread, then deletes every client still in the list.
    ~sXPSocketServer() override;

    // Passes the notification to every client, under the thread's lock.
    ereturnvalue notify(std::int32_t a, std::int32_t b) override;
    ereturnvalue run() override;
    // A new, unstarted connection of the derived kind, or null.
    virtual sXPSocketConnection* createConnection() = 0;
    virtual ereturnvalue acceptClients();
    virtual ereturnvalue purgeEndedClients();

    // The port, under the thread's lock (-1 if that fails). A server started on
    // port 0 answers the port the system chose once it is listening.
    std::int32_t port();
    void setPort(std::int32_t value);
    void setStatus(ereturnvalue code);
    // Waits for the status to change: 1 listening, 17 the thread has left its work.
    ereturnvalue waitStatus();
    // The system's words for why the thread could not listen ("Address already
    // in use"); empty while it listens or when it has none. Read after waitStatus.
    std::string failureReason();

    // Settings the owner writes before starting the thread. Client values of 0
    // leave the connection's own.
    std::string bindAddress;  // dotted IPv4 text; empty = any address
    std::int32_t maxClients = 5;
    bool deleteClientsAtEnd = false;
    std::int32_t clientSendBufferSize = 0;
    std::int32_t clientReceiveBufferSize = 0;
    std::int32_t clientSendChunk = 0;
    std::int32_t clientMaxReceiveSize = 0;
    // TCP_NODELAY for every client, set once on the listening socket (the
    // clients inherit it), for connections that write each answer whole.
    bool clientsNoDelay = false;

protected:
    std::unique_ptr<sXPThreadList> clients;
    sXPSignalEvent statusEvent{1};

private:
    ereturnvalue listenOnPort();
    // Configures, lists and starts one accepted client; the loop's new result.
    ereturnvalue takeClient(sOSSocket client, const sOSSocketAddress& peerAddress, ereturnvalue result);
    void deleteAllClients();

    std::int32_t listenPort = 0;
    ereturnvalue status = rvUnknown;
    std::string listenFailure;
    // Set up once listening, read by the accept loop only.
    bool acceptWithoutWait = false;
    bool knowsLocalAddress = false;
    sOSSocketAddress boundLocal;
};
