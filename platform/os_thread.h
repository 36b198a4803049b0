#pragma once

#include <string_view>

// What the thread base needs of the operating system beyond std::thread.
struct sOSThread {
    // Names the calling thread for debuggers and ps (the kernel keeps 15 bytes).
    static void setCurrentName(std::string_view name);
    // throughput: the calling thread, when woken, waits for a free processor
    // instead of preempting the thread that runs (SCHED_BATCH); else the
    // normal policy. Many short-lived wakes (a connection's requests) then
    // stop cutting into each other's answers.
    static void setCurrentThroughput(bool throughput);
    // One step of a short busy wait: tells the processor that the thread only
    // waits (easing the core's sibling), without giving up the time slice as
    // a yield would, which costs a call and a pass through the scheduler.
    static void relax();
};
