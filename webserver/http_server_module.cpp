/*
 * Runs the web server's listeners and passes configuration on to the shared settings and access
 * control. start opens a listener for each wanted endpoint and keeps it in two places: the thread
 * list owns it, and endpoints remembers its thread id, address and port. checkRunning uses that id
 * to find the endpoint of a listener that has ended, so both lists must change together. Stopping
 * takes two steps: prepareStop asks the listeners to stop, and shutdown deletes them.
 */
#include "webserver/http_server_module.h"

#include <algorithm>

#include "foundation/file_time.h"
#include "foundation/socket_server.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/access_control.h"
#include "webserver/file_cache.h"
#include "webserver/http_listener.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"

namespace {

// prefix, then the address ("Any" for every address), ':' and the port.
std::string endpointText(const char* prefix, const std::string& address, std::int32_t port)
{
    return prefix + (address.empty() ? std::string("Any") : address) + ":" + std::to_string(port);
}

}  // namespace

sHTTPServerModule::sHTTPServerModule() : listeners(std::make_unique<sXPThreadList>())
{
    // The settings and access rules are shared instances, so constructing a module also resets
    // them for everything else that uses them.
    setDefaults();
}

sHTTPServerModule::~sHTTPServerModule()
{
    // Covers a module destroyed without shutdown() having been called.
    listeners->deleteAll();
}

void sHTTPServerModule::setDefaults()
{
    sHTTPServerSettings::instance()->reset();
    sHTTPAccessControl::instance()->clear();
}

ereturnvalue sHTTPServerModule::setDirectories()
{
    ereturnvalue r = sHTTPServerSettings::instance()->setServerRoot(serverRoot);
    if (r == rvOK) {
        // Access paths are resolved against the server root, so this waits until the settings have
        // accepted that root.
        r = sHTTPAccessControl::instance()->resolvePaths(serverRoot);
    }
    return r;
}

ereturnvalue sHTTPServerModule::check()
{
    return sHTTPServerSettings::instance()->checkSites();
}

ereturnvalue sHTTPServerModule::applySettings(sXPConfigFile& config, std::string& errorText)
{
    ereturnvalue r = sHTTPServerSettings::instance()->applyConfig(config, errorText);
    if (r == rvOK) {
        r = sHTTPAccessControl::instance()->parseConfig(config, errorText);
    }
    return r;
}

ereturnvalue sHTTPServerModule::start()
{
    sHTTPServerSettings* settings = sHTTPServerSettings::instance();
    std::string adminAddress;
    std::int32_t adminPort = 0;
    settings->adminEndpoint(adminAddress, adminPort);
    sHTTPListenEndpoints wanted;
    settings->listenEndpoints(wanted);
    for (const sHTTPListenEndpoint& endpoint : wanted) {
        const ereturnvalue r = startListener(endpoint.address, endpoint.port);
        if (r == rvOK) {
            continue;
        }
        // Address and port must both match. Any other endpoint that fails is only logged and
        // marked as not listening, and the loop goes on. A failed admin endpoint ends the start at
        // once, with the listeners opened so far still in the list.
        const bool isAdmin = endpoint.port == adminPort && strCompareNoCase(endpoint.address, adminAddress) == 0;
        if (isAdmin) {
            sXPSystemLog::instance()->log(logCritical, "Cannot initialise Admin site", "");
            return r;
        }
    }
    return rvOK;
}

ereturnvalue sHTTPServerModule::startListener(const std::string& address, std::int32_t port)
{
    sHTTPServerSettings* settings = sHTTPServerSettings::instance();
    std::unique_ptr<sXPSocketServer> listener(newHttpListener());
    // This value stands when there is no listener object, so that case takes the failure path
    // below.
    ereturnvalue r = rvComplete;
    if (listener) {
        listener->setPort(port);
        listener->bindAddress = address;
        listener->maxClients = settings->maxClients();
        listener->clientSendBufferSize = settings->tcpSndBufSize();
        listener->clientReceiveBufferSize = settings->tcpRcvBufSize();
        listener->clientSendChunk = settings->tcpMaxSendChunkSize();
        listener->clientMaxReceiveSize = settings->tcpMaxReceiveSize();
        r = listener->start();
        if (r == rvOK) {
            // start() only reports that the thread was launched; whether the socket really listens
            // is known after this wait.
            r = listener->waitStatus();
        }
    }
    if (r == rvOK) {
        settings->setListening(address, port, true);
        // The id is read before release(), which leaves the pointer null. From the next line on
        // the thread list owns the listener.
        endpoints.push_back({listener->getId(), address, port});
        listeners->add(listener.release());
        return rvOK;
    }
    settings->setListening(address, port, false);
    sXPSystemLog::instance()->log(logError, endpointText("Error initialising HTTP server socket ", address, port),
                                  listener ? listener->failureReason() : std::string());
    // The listener's destructor waits for its thread, which has left its work.
    return r;
}

ereturnvalue sHTTPServerModule::checkRunning()
{
    if (!listeners->allRunning()) {
        dropDeadListeners();
    }
    return rvOK;
}

void sHTTPServerModule::dropDeadListeners()
{
    // Each pass removes the thread it found; without the remove at the end the same ended thread
    // would be found forever.
    while (sXPThread* ended = listeners->findByState(threadEnded)) {
        const std::int32_t id = ended->getId();
        // The id is the only link between a thread and its endpoint. A thread with no matching
        // entry is still removed, just without a log line.
        auto match = std::find_if(endpoints.begin(), endpoints.end(),
                                  [id](const ListenerEndpoint& e) { return e.threadId == id; });
        if (match != endpoints.end()) {
            // The entry's address and port are used here and in the log text, so erase has to come
            // after both.
            sHTTPServerSettings::instance()->setListening(match->address, match->port, false);
            sXPSystemLog::instance()->log(logError, endpointText("HTTP server socket ", match->address, match->port) +
                                                        " stopped listening", "");
            endpoints.erase(match);
        }
        listeners->remove(id);
    }
}

ereturnvalue sHTTPServerModule::runStep()
{
    sXPFileTime now;
    now.setNow();
    // The steps form a chain: a failure in the listeners skips the cache and the statistics for
    // this pass, and a failure in the cache skips the statistics.
    ereturnvalue r = listeners->tickAll();
    if (r == rvOK) {
        r = sHTTPFileCache::instance()->maintain(now);
    }
    if (r == rvOK) {
        r = sHTTPServerStats::instance()->purge(now);
    }
    // A stop takes precedence over the result of the steps, so an error from the last pass is not
    // reported once the module is stopped.
    return isStopped() ? rvEmpty : r;
}

ereturnvalue sHTTPServerModule::prepareStop()
{
    // The listeners stay in the list after this request; shutdown() is what removes them.
    listeners->requestStopAll();
    return rvOK;
}

ereturnvalue sHTTPServerModule::shutdown()
{
    listeners->deleteAll();
    // The stored ids refer to threads that are now gone, so the entries go with them.
    endpoints.clear();
    return rvOK;
}

sXPSocketServer* newHttpListener()
{
    // The caller owns the returned object; startListener puts it in a unique_ptr at once, so a
    // failed start also deletes it.
    return new sHTTPSecServerListener;
}
