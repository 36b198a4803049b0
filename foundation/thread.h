#pragma once

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"
#include "foundation/file_time.h"
#include "foundation/time_span.h"
#include "platform/os_pooled_thread.h"
#include "platform/os_socket_park.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

enum ethreadstate {
    threadCreated = 0,
    threadRunning = 1,
    threadEnded = 3,
};

// The base of every worker thread. It owns the operating-system thread, runs the
// derived body between fixed start and end steps and stops it with a bounded wait.
//
// No thread is ever killed. When a thread has not ended within its stop wait,
// stop() calls interrupt(), the hook a derived class fills to make its body
// return (shut its socket down, kill its child, raise an abort flag), and keeps
// waiting for the end. The destructor therefore returns only once the thread has
// ended. A derived class's destructor must call stop() first, while its own
// requestStop(), interrupt() and onEnd() are still in force.
class sXPThread : private sOSParkedTurn {
public:
    sXPThread();
    virtual ~sXPThread();
    sXPThread(const sXPThread&) = delete;
    sXPThread& operator=(const sXPThread&) = delete;

    // True for threads whose body polls isStopRequested() (at least once a second).
    virtual bool supportsStopRequest();
    // rvNotSupported unless supportsStopRequest(); else raises the stop request.
    virtual ereturnvalue requestStop();
    // Interrupts the thread and waits, without limit, for its end: rvOK once it
    // has ended, rvError when there is no thread to wait for.
    virtual ereturnvalue terminate();
    virtual ereturnvalue tick();
    virtual ereturnvalue notify(int32_t a, int32_t b);
    // The body; its result becomes the thread's result.
    virtual ereturnvalue run() = 0;
    // Runs on the new thread before the body: state running, start time now.
    virtual ereturnvalue onStart();
    // Releases what the body used. Called at the end of the thread and once more
    // by stop(), so derived classes guard their clean-up with cleanedUp.
    virtual ereturnvalue onEnd();
    // Once per start: request the stop (when supported), wait up to stopWait,
    // interrupt and wait on when the thread has not ended, then onEnd().
    virtual ereturnvalue stop();
    // Makes a blocked body return; called from the stopping thread. Does nothing here.
    virtual void interrupt();

    // rvAccessAllocatedResource unless the thread is created and not yet started;
    // rvOSError when the operating system cannot make the thread.
    ereturnvalue start();
    // Makes an ended thread startable again with a new id.
    ereturnvalue reset();

    ethreadstate getState() const;
    bool isStopRequested() const;
    int32_t getNumber() const;
    int32_t getId() const;
    ereturnvalue getResult() const;
    // 0 before the start; end minus start once ended; now minus start while running.
    sXPTimeSpanMillis getRunTime() const;

    // The thread object's lock, for derived classes that guard their own fields.
    void lock();
    void unlock();
    // Gives up the rest of the time slice.
    static void yield();
    // The thread object whose body runs on the calling thread, or null.
    static sXPThread* current();

protected:
    int32_t priority = 2;  // 0..4; recorded, the operating system's priority is left alone
    std::atomic<bool> cleanedUp{false};
    std::string name = "Thread";
    sXPTimeSpanMillis stopWait{60000};
    // Called by the body on its own thread: from now on, when woken, it waits
    // for a free processor rather than preempting the one that runs. For a
    // body that is woken often for short work (a connection that stays open).
    void preferThroughput();
    // Called by the body just before run returns, when all it waits for is
    // the socket: run is called again, on whichever thread finds the socket
    // readable, a second gone by or an interruption, and the thread has not
    // ended meanwhile. The thread holds no system thread while it waits.
    // False when waiting so is not to be had: the body waits itself.
    bool continueWhenReadable(int fd);

private:
    static void threadProc(sXPThread* self);
    // Runs the body until it ends or waits parked.
    void resumeTurn() override;
    ereturnvalue runBody();
    void endBody(ereturnvalue r);
    void finish(ereturnvalue r);
    // rvOK once ended, rvTimedOut when span ran out, rvOSError without a thread.
    ereturnvalue waitForEnd(sXPTimeSpanMillis span);
    bool hasThread();
    bool onOwnThread();
    void releaseHandle();

    // Guards the handle; the thread itself never takes it. The body runs on a
    // kept operating-system thread, so a busy server does not make and end
    // one per connection.
    std::mutex handleMutex;
    sOSPooledThread handle;

    // Guards the times and the result, and carries the end signal. Internal only,
    // so a derived class holding lock() cannot keep the thread from finishing.
    mutable std::mutex fieldsMutex;
    std::condition_variable endedSignal;
    sXPFileTime startTime;
    sXPFileTime endTime;
    ereturnvalue result = rvUnknown;

    std::atomic<ethreadstate> state{threadCreated};
    sXPCriticalSection threadLock;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopping{false};
    std::atomic<int32_t> id{0};
    std::atomic<int32_t> number{0};
    // The system thread that runs the body now; none while it waits parked.
    std::atomic<std::thread::id> runningOn;
    std::uint32_t parkPlace = 0;
    int continueFd = -1;
    bool parkRefused = false;
};
