#pragma once

#include "foundation/socket_server.h"
#include "foundation/time_span.h"
#include "webserver/connection_limits.h"

// The web server's listener on one address and port: each accepted client
// gets an sHTTPSecServerConnection, and the connections still in its list are
// deleted when its thread ends.
class sHTTPSecServerListener : public sXPSocketServer {
public:
    sHTTPSecServerListener();
    ~sHTTPSecServerListener() override;

    // A new connection, or null when memory runs out.
    sXPSocketConnection* createConnection() override;

    // How long after its accept a client may take to send its first whole
    // request head; given to every new connection.
    sXPTimeSpanMillis headTimeout{connectionHeadTimeoutMillis};
};
