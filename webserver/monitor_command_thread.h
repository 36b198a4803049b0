#pragma once

#include <atomic>

#include "foundation/result_codes.h"
#include "foundation/thread.h"

class sXPStatusBlock;

// Takes the tray monitor's requests while the server runs as a process: waits
// on the status block's update event, marks a request as taken and stops or
// restarts the server. One object for the whole process, started again by every
// pass's run loop.
class sHTTPMonitorCommandThread : public sXPThread {
public:
    explicit sHTTPMonitorCommandThread(sXPStatusBlock* statusBlock);
    ~sHTTPMonitorCommandThread() override;

    // Sets the exit flag and wakes a waiting body; does not wait for its end.
    // 1, or 7 when an exception was caught.
    ereturnvalue requestExit();
    bool exitRequested();
    // Makes the object ready for the next pass: the ended thread reset and the
    // exit flag cleared before the body starts, so that an exit asked for early
    // in the pass is not lost.
    ereturnvalue prepareForPass();

    ereturnvalue run() override;
    // The stop wait's fallback: the same wake-up as requestExit.
    void interrupt() override;

private:
    ereturnvalue takeRequests();

    sXPStatusBlock* statusBlock;
    std::atomic<bool> exitFlag{false};
};
