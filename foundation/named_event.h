#pragma once

class sOSNamedEvent;

// The two events with which the server tells programs outside this system that
// it has started and that it has stopped: manual-reset, not signalled when
// made, named "LunaweirWLWStartup" and "LunaweirWLWShutdown". Making one that
// another process made already gives that process's event. The handles are
// the process's, made on first use and kept until it ends; nothing resets them.
constexpr int serverEventStartup = 1;
constexpr int serverEventShutdown = 2;

// Makes each event that has no handle yet; true when both have one.
bool createServerEvents();
// The event for 1 or 2 when it has a handle, else null.
sOSNamedEvent* serverEventHandle(int which);
// Makes the events first when the start-up event has no handle (nothing more
// when that fails), then sets the chosen one.
void signalServerEvent(int which);
