#pragma once

#include "foundation/result_codes.h"
#include "foundation/thread.h"

#include <cstdint>
#include <list>
#include <memory>

// A set of threads in insertion order, owned by the list: removing a thread
// deletes it, and deleting a thread stops it first. No lock of its own: each
// owner keeps the operations on its list on one thread.
class sXPThreadList {
public:
    sXPThreadList() = default;
    virtual ~sXPThreadList();
    sXPThreadList(const sXPThreadList&) = delete;
    sXPThreadList& operator=(const sXPThreadList&) = delete;

    // rvEmpty for a null pointer; else the list takes the thread over.
    ereturnvalue add(sXPThread* thread);
    // Deletes the first thread with that id; rvError when there is none.
    ereturnvalue remove(int32_t id);
    ereturnvalue deleteAll();
    sXPThread* findByState(ethreadstate state) const;
    // Threads that have not ended, created ones included.
    int32_t countAlive() const;
    // Asks every thread to stop; the last thread's result (rvOK for an empty list).
    ereturnvalue requestStopAll();
    // Deletes every ended thread.
    ereturnvalue deleteEnded();
    // False for an empty list; else true when every thread runs.
    bool allRunning() const;
    ereturnvalue tickAll();
    // Passes notify(a, b) to every thread; the last result (rvOK for an empty list).
    virtual ereturnvalue notifyAll(int32_t a, int32_t b);

    int32_t getCount() const;

private:
    std::list<std::unique_ptr<sXPThread>> threads;
};
