/*
 * Works out the tray's display state and starts, stops or restarts the server, as a process of its
 * own or through the service functions when runAsService_ is set. computeDisplayState asks the
 * service manager, or polls the child and then reads the status block, and keeps the answer in
 * displayState_. In process mode stop and restart are requests written to the status block.
 * serverRunning_ is shared by all these paths.
 */
#include "monitor/monitor_application.h"

namespace {

// The tray's state for a server state line; the info flag turns the live
// states into info. Any other value leaves the current one.
emondisplaystate fromServerState(int state, bool info, emondisplaystate current)
{
    switch (state) {
    case ssUnknown:
        return info ? dsInfo : dsUnknown;
    case ssStarting:
        return info ? dsInfo : dsStarting;
    case ssRunning:
        return info ? dsInfo : dsRunning;
    case ssBusy:
        return info ? dsInfo : dsBusy;
    case ssStopped:
        return dsNotRunning;
    case ssError:
        return dsError;
    default:
        return current;
    }
}

}  // namespace

emondisplaystate sMonApplication::stateFromStatusBlock(emondisplaystate current)
{
    statusBlock_->read(false);
    return fromServerState(statusBlock_->state(), statusBlock_->infoFlag(), current);
}

emondisplaystate sMonApplication::computeDisplayState()
{
    // Before initialisation and while busy_ is set the last state stands, so a refresh cannot
    // replace the dsStarting of a start under way.
    emondisplaystate shown = displayState_;
    if (initialised_ && !busy_) {
        if (runAsService_) {
            shown = queryService();
        } else if (serverRunning_) {
            if (startedByMonitor_) {
                shown = dsRunning;
                // A time-out means the child is still alive; any other answer ends the running
                // state.
                if (serverProcess_->poll() != rvTimedOut) {
                    serverRunning_ = false;
                    shown = dsNotRunning;
                }
            }
            // Tested again because the poll above may have cleared it, and the status block of an
            // ended child must not bring a live state back.
            if (serverRunning_)
                shown = stateFromStatusBlock(shown);
        } else {
            shown = dsNotRunning;
        }
    }
    displayState_ = shown;
    return displayState_;
}

bool sMonApplication::openStatusBlock() { return statusBlock_->open() == rvOK; }

bool sMonApplication::startServerProcess()
{
    startedByMonitor_ = false;
    if (serverRunning_)
        return false;
    // A child that still runs blocks a second start, even after requestServerStop has cleared
    // serverRunning_; a finished runner is replaced by a fresh one.
    if (serverProcess_->isStarted()) {
        if (serverProcess_->poll() == rvTimedOut)
            return false;
        serverProcess_ = std::make_unique<sXPProcess>();
    }
    busy_ = true;
    displayState_ = dsStarting;
    // Detached, on /dev/null for input and our output and error; an argument
    // vector, so the configuration path is one argument whatever it holds.
    serverProcess_->redirect = false;
    serverProcess_->detach = true;
    serverProcess_->program = serverExePath_.text();
    serverProcess_->clearArguments();
    serverProcess_->addArgument("-c");
    serverProcess_->addArgument("-f");
    serverProcess_->addArgument(configFilePath_.text());
    // A program text that began with a quote would be split into words.
    const bool started = !serverProcess_->program.empty() && serverProcess_->program.front() != '"' &&
                         serverProcess_->start() == rvOK;
    if (started) {
        serverRunning_ = true;
        startedByMonitor_ = true;
        displayState_ = dsStarting;
    } else {
        displayState_ = dsError;
    }
    busy_ = false;
    return started;
}

bool sMonApplication::requestServerStop()
{
    statusBlock_->setRequest(srStop);
    statusBlock_->write(true);
    // Cleared at once, without waiting for the process to end.
    serverRunning_ = false;
    return true;
}

bool sMonApplication::requestServerRestart()
{
    statusBlock_->setRequest(srRestart);
    statusBlock_->write(true);
    displayState_ = dsStarting;
    return true;
}

void sMonApplication::startServer()
{
    if (serverRunning_)
        return;
    const bool started = runAsService_ ? startService() : startServerProcess();
    if (!started)
        displayState_ = dsError;
}

void sMonApplication::stopServer()
{
    // The call refreshes serverRunning_ as well as the state; a server shown as starting, busy or
    // info is left alone.
    if (computeDisplayState() != dsRunning)
        return;
    if (runAsService_)
        stopService();
    else
        requestServerStop();
}

void sMonApplication::restartServer()
{
    if (!serverRunning_)
        return;
    if (runAsService_)
        restartService();
    else
        requestServerRestart();
}
