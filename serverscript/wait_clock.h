#pragma once

#include "foundation/file_time.h"

// The one time source of wait objects: their creation and expiry, sleep
// targets and the scheduler's wake-up computation. It is the wall clock, so a
// sleep ends at the moment a script asked for even after the machine slept.
sXPFileTime scriptWaitNow();

// Tests replace the clock with their own; nullptr gives the wall clock back.
using sScriptWaitClock = sXPFileTime (*)();
void setScriptWaitClock(sScriptWaitClock clock);
