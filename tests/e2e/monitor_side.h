/*
 * Lets a test play the monitor towards a running server through the shared status block. The
 * constructor points this process at the server's runtime folder and opens the block, so the
 * server should be up by then and the test should check opened first. The variable stays set for
 * the whole process afterwards.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/status_block.h"
#include "tests/e2e/lwws_server.h"

// The monitor's side of the status block, in this process: it finds the
// server's block through the server's runtime folder.
class MonitorSide {
public:
    explicit MonitorSide(const LwwsServer& server)
    {
        ::setenv("LWWS_RUNTIME_DIR", server.runtimeDir().c_str(), 1);
        opened = block.open() == rvOK;
    }
    ~MonitorSide() { block.close(); }

    eserverstate state()
    {
        // Reading again at every call is what lets a polling loop see the server's changes.
        block.read(false);
        return block.state();
    }
    eserverrequest request()
    {
        block.read(false);
        return block.request();
    }
    bool ask(eserverrequest request)
    {
        // A failed read ends the call before anything is written.
        if (block.read(false) != rvOK)
            return false;
        block.setRequest(request);
        return block.write(true) == rvOK;
    }
    bool waitForRequest(eserverrequest wanted)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (request() != wanted) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool opened = false;

private:
    sXPStatusBlock block;
};
