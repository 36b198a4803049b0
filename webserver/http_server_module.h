#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/server_module.h"
#include "foundation/thread_list.h"

class sXPSocketServer;

// The web server's module: forwards the configuration steps to the server
// settings and the access control, starts one listener per distinct listen
// address and port of the sites, and does the periodic housekeeping of the file
// cache and the statistics. All of it runs on the pass's thread.
class sHTTPServerModule : public sXPServerModule {
public:
    sHTTPServerModule();
    ~sHTTPServerModule() override;

    void setDefaults() override;
    ereturnvalue setDirectories() override;
    ereturnvalue check() override;
    ereturnvalue applySettings(sXPConfigFile& config, std::string& errorText) override;
    ereturnvalue start() override;
    // Always 1: the HTTP module never ends the run loop. A listener that has
    // died is taken out here, its sites marked as not listening.
    ereturnvalue checkRunning() override;
    ereturnvalue runStep() override;
    ereturnvalue prepareStop() override;
    ereturnvalue shutdown() override;

private:
    // Where a listener listens, as the sites configured it.
    struct ListenerEndpoint {
        std::int32_t threadId;
        std::string address;
        std::int32_t port;
    };

    // 1 when the listener listens; else the failure, already logged.
    ereturnvalue startListener(const std::string& address, std::int32_t port);
    void dropDeadListeners();

    std::unique_ptr<sXPThreadList> listeners;
    std::vector<ListenerEndpoint> endpoints;
};

// A new, unstarted HTTP listener (sHTTPSecServerListener) for one endpoint; the
// module sets its port, address and client settings before it starts it.
sXPSocketServer* newHttpListener();
