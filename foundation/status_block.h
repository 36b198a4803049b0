#pragma once

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"
#include "foundation/shared_text_block.h"

#include <memory>
#include <string>

class sOSNamedEvent;

enum eserverstate : int {
    ssUnknown = 0,
    ssStarting = 1,
    ssRunning = 2,
    ssBusy = 3,
    ssStopped = 4,
    ssError = 5,
};

// A fixed underlying type: the block may hold 4 or 5 here, which are kept as read.
enum eserverrequest : int {
    srNone = 0,
    srDone = 1,  // a request has been taken
    srStop = 2,
    srRestart = 3,
};

// The server's state and the monitor's requests, as five lines in the shared
// text block "LunaweirLWWSMMFile" joined by LF (no LF after the last):
// state, request (both decimal), info flag ("T" or "F"), message, and a
// reserved line carried through as read. A named manual-reset update event
// ("LunaweirLWWSMMFileUpdateEvent") lets one side wake the other.
// state, request, info flag and message are this object's copy of the text:
// read fills them, write writes them (and the reserved line as just read).
class sXPStatusBlock {
public:
    sXPStatusBlock();
    ~sXPStatusBlock();
    sXPStatusBlock(const sXPStatusBlock&) = delete;
    sXPStatusBlock& operator=(const sXPStatusBlock&) = delete;

    // Opens the other side's objects, or creates them: 1, 2 when neither works, 7.
    ereturnvalue open();
    ereturnvalue close();
    // Waits without time-out for the update event and resets it; does not hold
    // the object's lock meanwhile. 7 when not open or the wait fails.
    ereturnvalue waitForUpdate();
    ereturnvalue signalUpdate();
    // 1, or 7 when not open or the text cannot be had.
    ereturnvalue read(bool resetEvent);
    // 1; 2 when the text cannot be had (nothing is written or signalled) or the
    // write fails; 7 when not open.
    ereturnvalue write(bool signalEvent);

    void setState(eserverstate value);
    eserverrequest request();
    void setRequest(eserverrequest value);

    // As last read; 0 or false when the value cannot be taken.
    eserverstate state();
    bool infoFlag();
    // This process created the shared objects: opening existing ones failed and they were made.
    bool isCreator();

private:
    sXPCriticalSection lock;
    sXPSharedTextBlock textBlock;
    // Shared, so that a waiter keeps the event mapped while close lets it go.
    std::shared_ptr<sOSNamedEvent> event;
    std::string eventName;
    eserverstate serverState = ssUnknown;
    eserverrequest serverRequest = srNone;
    bool info = false;
    std::string message;
    bool openFlag = false;
    bool createdHere = false;
};
