#include "webserver/http_listener.h"

#include "webserver/http_connection.h"
#include "webserver/lingering_closer.h"

sHTTPSecServerListener::sHTTPSecServerListener()
{
    name = "sHTTPSecServerListener";
    deleteClientsAtEnd = true;
    // Every answer is written whole, so holding back its tail would only delay it.
    clientsNoDelay = true;
}

sHTTPSecServerListener::~sHTTPSecServerListener()
{
    // The accept loop calls this object's overrides: it ends before they go.
    stop();
    // The server stops: no socket lingers past it.
    sHTTPLingeringCloser::instance().closeAll();
}

sXPSocketConnection* sHTTPSecServerListener::createConnection()
{
    try {
        auto* connection = new sHTTPSecServerConnection;
        connection->headTimeout = headTimeout;
        return connection;
    } catch (...) {
        return nullptr;
    }
}
