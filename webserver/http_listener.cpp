#include "webserver/http_listener.h"

#include "webserver/http_connection.h"

sHTTPSecServerListener::sHTTPSecServerListener()
{
    name = "sHTTPSecServerListener";
    deleteClientsAtEnd = true;
}

sHTTPSecServerListener::~sHTTPSecServerListener() = default;

sXPSocketConnection* sHTTPSecServerListener::createConnection()
{
    try {
        return new sHTTPSecServerConnection;
    } catch (...) {
        return nullptr;
    }
}
