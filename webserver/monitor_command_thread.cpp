/*
 * Waits for requests in a shared status block and turns them into stop or restart calls on the
 * server application. The body sleeps in waitForUpdate(), and the same event serves to end it:
 * requestExit() sets the flag, then signals the block. A pass ends after one stop or restart, on
 * an exit request or on the first failure; prepareForPass() must run before the thread is started
 * again.
 */
#include "webserver/monitor_command_thread.h"

#include "foundation/status_block.h"
#include "webserver/web_server_app.h"

sHTTPMonitorCommandThread::sHTTPMonitorCommandThread(sXPStatusBlock* statusBlock) : statusBlock(statusBlock) {}

sHTTPMonitorCommandThread::~sHTTPMonitorCommandThread()
{
    // Our interrupt() must still be in force while the base waits for the body.
    stop();
}

ereturnvalue sHTTPMonitorCommandThread::requestExit()
{
    try {
        lock();
        exitFlag = true;
        unlock();
        // Signalled after the flag is set: the other way round, the body could wake, find the flag
        // clear and go on to read the block.
        statusBlock->signalUpdate();
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

bool sHTTPMonitorCommandThread::exitRequested()
{
    lock();
    const bool flag = exitFlag;
    unlock();
    return flag;
}

ereturnvalue sHTTPMonitorCommandThread::prepareForPass()
{
    // The flag is cleared only when the reset succeeds, so after a failure an earlier exit request
    // still stands.
    const ereturnvalue r = reset();
    if (r == rvOK) {
        lock();
        exitFlag = false;
        unlock();
    }
    return r;
}

void sHTTPMonitorCommandThread::interrupt()
{
    requestExit();
}

ereturnvalue sHTTPMonitorCommandThread::run()
{
    // Keeps exceptions from leaving the thread body and reports them as a result code.
    try {
        return takeRequests();
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPMonitorCommandThread::takeRequests()
{
    ereturnvalue result = rvOK;
    bool taken = false;
    while (!taken && !exitRequested() && result == rvOK) {
        result = statusBlock->waitForUpdate();
        if (!exitRequested() && result == rvOK) {
            result = statusBlock->read(true);
        } else if (result == rvOK) {
            break;  // woken to end: the block is not read
        }
        if (result != rvOK) {
            break;
        }
        const int request = statusBlock->request();
        // srDone is the mark this loop writes itself, so a request already taken is not carried
        // out twice.
        if (request == srNone || request == srDone) {
            continue;
        }
        // Write the request back as taken, so the monitor sees it was seen.
        statusBlock->setRequest(srDone);
        // Written before the server is told to act. A failed write does not hold back a stop or
        // restart; its code is returned once the loop ends.
        result = statusBlock->write(false);
        if (request == srStop) {
            sHTTPWebServerApp::instance()->requestStop();
            taken = true;
        } else if (request == srRestart) {
            sHTTPWebServerApp::instance()->restart();
            taken = true;
        }
    }
    return result;
}
