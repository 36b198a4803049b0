#pragma once

#include <string_view>

// What the thread base needs of the operating system beyond std::thread.
struct sOSThread {
    // Names the calling thread for debuggers and ps (the kernel keeps 15 bytes).
    static void setCurrentName(std::string_view name);
    // One step of a short busy wait: tells the processor that the thread only
    // waits (easing the core's sibling), without giving up the time slice as
    // a yield would, which costs a call and a pass through the scheduler.
    static void relax();
};
