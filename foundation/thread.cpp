#include "foundation/thread.h"

#include "foundation/id_counters.h"
#include "foundation/signal_event.h"
#include "platform/os_thread.h"

#include <system_error>
#include <utility>

namespace {

// Slot of the process-wide signal event raised by every thread's end.
constexpr int32_t kThreadEndedSlot = 4;

}  // namespace

sXPThread::sXPThread()
    : id(sXPIdCounters::instance()->nextThreadId())
{
}

sXPThread::~sXPThread()
{
    stop();
    // A body that waited parked ends on some kept thread, not the handle's:
    // joining does not wait for it, but its end lets go of this lock last.
    { std::lock_guard guard(fieldsMutex); }
    releaseHandle();
}

bool sXPThread::supportsStopRequest()
{
    return false;
}

ereturnvalue sXPThread::requestStop()
{
    if (!supportsStopRequest())
        return rvNotSupported;
    std::lock_guard guard(threadLock);
    stopRequested = true;
    return rvOK;
}

ereturnvalue sXPThread::terminate()
{
    if (!hasThread() || onOwnThread())
        return rvError;
    interrupt();
    try {
        std::unique_lock guard(fieldsMutex);
        endedSignal.wait(guard, [this] { return state == threadEnded; });
    } catch (const std::system_error&) {
        return rvError;
    }
    return rvOK;
}

ereturnvalue sXPThread::tick()
{
    return rvOK;
}

ereturnvalue sXPThread::notify(int32_t, int32_t)
{
    return rvOK;
}

ereturnvalue sXPThread::onStart()
{
    std::lock_guard guard(fieldsMutex);
    startTime.setNow();
    state = threadRunning;
    return rvOK;
}

ereturnvalue sXPThread::onEnd()
{
    return rvOK;
}

void sXPThread::interrupt()
{
}

ereturnvalue sXPThread::stop()
{
    if (stopping.exchange(true))
        return rvOK;
    // A started thread that has not reached onStart yet is waited for as well:
    // its body is about to run on this object.
    if (hasThread() && state != threadEnded) {
        ereturnvalue waited = rvUnknown;
        try {
            if (supportsStopRequest())
                requestStop();
            waited = waitForEnd(stopWait);
        } catch (ereturnvalue code) {
            waited = code;
        } catch (...) {
            waited = rvOSException;
        }
        if (waited != rvOK)
            terminate();
    }
    if (state == threadEnded)
        releaseHandle();
    try {
        return onEnd();
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPThread::start()
{
    std::lock_guard guard(handleMutex);
    if (state != threadCreated || handle.joinable())
        return rvAccessAllocatedResource;
    // The stop of an earlier, never-started round must not keep this round from stopping.
    stopping = false;
    try {
        handle = sOSPooledThread([this] { threadProc(this); });
    } catch (const std::system_error&) {
        return rvOSError;
    }
    return rvOK;
}

ereturnvalue sXPThread::reset()
{
    const ethreadstate now = state;
    if (now == threadCreated)
        return rvOK;
    if (now == threadRunning)
        return rvAccessAllocatedResource;
    releaseHandle();
    {
        std::lock_guard guard(fieldsMutex);
        result = rvUnknown;
        startTime.clear();
        endTime.clear();
        state = threadCreated;
    }
    stopRequested = false;
    cleanedUp = false;
    stopping = false;
    parkRefused = false;
    id = sXPIdCounters::instance()->nextThreadId();
    number = 0;
    return rvOK;
}

ethreadstate sXPThread::getState() const
{
    return state;
}

bool sXPThread::isStopRequested() const
{
    return stopRequested;
}

int32_t sXPThread::getNumber() const
{
    return number;
}

int32_t sXPThread::getId() const
{
    return id;
}

ereturnvalue sXPThread::getResult() const
{
    std::lock_guard guard(fieldsMutex);
    return result;
}

sXPTimeSpanMillis sXPThread::getRunTime() const
{
    std::lock_guard guard(fieldsMutex);
    if (startTime.isZero())
        return sXPTimeSpanMillis(0);
    if (state == threadEnded)
        return endTime.difference(startTime);
    sXPFileTime now;
    now.setNow();
    return now.difference(startTime);
}

void sXPThread::lock()
{
    threadLock.enter();
}

void sXPThread::unlock()
{
    threadLock.leave();
}

void sXPThread::yield()
{
    std::this_thread::yield();
}

namespace {
thread_local sXPThread* currentThread = nullptr;
}

sXPThread* sXPThread::current()
{
    return currentThread;
}

void sXPThread::threadProc(sXPThread* self)
{
    currentThread = self;
    sOSThread::setCurrentName(self->name);
    // A kept thread may come from a body that preferred throughput.
    sOSThread::setCurrentThroughput(false);
    ereturnvalue r = rvUnknown;
    try {
        r = self->onStart();
    } catch (ereturnvalue code) {
        r = code;
    } catch (...) {
        r = rvOSException;
    }
    if (r == rvOK)
        self->resumeTurn();
    else
        self->endBody(r);
}

void sXPThread::resumeTurn()
{
    for (;;) {
        const ereturnvalue r = runBody();
        const int fd = std::exchange(continueFd, -1);
        if (fd < 0) {
            endBody(r);
            return;
        }
        runningOn = std::thread::id();
        currentThread = nullptr;
        if (parkPlace == 0)
            parkPlace = sOSSocketPark::takePlace();
        // Parked, the body may already run on another thread: nothing here touches it.
        const sOSSocketPark::eParked parked = sOSSocketPark::park(parkPlace, fd, *this);
        if (parked == sOSSocketPark::eParked::parked)
            return;
        parkRefused = parked == sOSSocketPark::eParked::refused;
    }
}

ereturnvalue sXPThread::runBody()
{
    currentThread = this;
    runningOn = std::this_thread::get_id();
    try {
        return run();
    } catch (ereturnvalue code) {
        continueFd = -1;
        return code;
    } catch (...) {
        continueFd = -1;
        return rvOSException;
    }
}

void sXPThread::endBody(ereturnvalue r)
{
    currentThread = this;
    try {
        onEnd();
    } catch (...) {
        // The end step's failure does not change the body's result.
    }
    sOSSocketPark::givePlace(std::exchange(parkPlace, 0));
    runningOn = std::thread::id();
    finish(r);
    // The operating-system thread is kept for other bodies: it runs none now.
    currentThread = nullptr;
}

bool sXPThread::continueWhenReadable(int fd)
{
    if (parkRefused || fd < 0)
        return false;
    continueFd = fd;
    return true;
}

void sXPThread::finish(ereturnvalue r)
{
    {
        std::lock_guard guard(fieldsMutex);
        result = r;
        endTime.setNow();
        state = threadEnded;
        endedSignal.notify_all();
    }
    // After the state is ended `this` may be stopped and deleted by its owner
    // (the destructor still joins this thread); only process-wide state from here.
    sXPSignalEvent::getGlobal().set(kThreadEndedSlot);
}

void sXPThread::preferThroughput()
{
    sOSThread::setCurrentThroughput(true);
}

ereturnvalue sXPThread::waitForEnd(sXPTimeSpanMillis span)
{
    if (!hasThread())
        return rvOSError;
    if (onOwnThread())
        return rvTimedOut;
    try {
        const int64_t millis = span.count > 0 ? span.count : 0;
        std::unique_lock guard(fieldsMutex);
        // wait_for measures against steady_clock.
        const bool ended = endedSignal.wait_for(guard, std::chrono::milliseconds(millis),
                                                [this] { return state == threadEnded; });
        return ended ? rvOK : rvTimedOut;
    } catch (const std::system_error&) {
        return rvOSError;
    }
}

bool sXPThread::hasThread()
{
    std::lock_guard guard(handleMutex);
    return handle.joinable();
}

bool sXPThread::onOwnThread()
{
    return runningOn.load() == std::this_thread::get_id();
}

void sXPThread::releaseHandle()
{
    std::lock_guard guard(handleMutex);
    if (!handle.joinable())
        return;
    if (handle.get_id() == std::this_thread::get_id())
        handle.detach();
    else
        handle.join();
}
