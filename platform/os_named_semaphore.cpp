/*
 * Locks a mutex that lives in memory mapped by several processes. Opening asks the named object
 * for room for exactly one mutex and passes an initialiser that runs in the creator alone, so
 * joiners find the mutex ready. Taking and releasing then work directly on that mapping, and
 * without one the first returns false and the second does nothing.
 */
#include "platform/os_named_semaphore.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace {

bool initialiseMutex(void* data, std::size_t)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return false;
    // Robustness makes a lock report EOWNERDEAD after its holder has died, which acquire depends
    // on.
    bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                pthread_mutex_init(static_cast<pthread_mutex_t*>(data), &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

timespec deadlineAfter(long long millis)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds may pass one second and are carried over: 1500 ms from 10 s 700000000 ns gives
    // nanos 1200000000, so the deadline is 12 s 200000000 ns.
    long long nanos = now.tv_nsec + (millis % 1000) * 1000000LL;
    now.tv_sec += static_cast<time_t>(millis / 1000 + nanos / 1000000000LL);
    now.tv_nsec = static_cast<long>(nanos % 1000000000LL);
    return now;
}

}  // namespace

eOSNamedResult sOSNamedSemaphore::open(std::string_view name, eOSNamedOpen how)
{
    return object_.open(name, sizeof(pthread_mutex_t), how, initialiseMutex);
}

bool sOSNamedSemaphore::acquire(long long timeoutMillis)
{
    if (!object_.isOpen())
        return false;
    auto* mutex = static_cast<pthread_mutex_t*>(object_.data());
    int result;
    if (timeoutMillis < 0) {
        result = pthread_mutex_lock(mutex);
    } else {
        timespec deadline = deadlineAfter(timeoutMillis);
        result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    // The former holder died holding it: what it guarded is taken over as it is.
    if (result == EOWNERDEAD)
        result = pthread_mutex_consistent(mutex);
    return result == 0;
}

void sOSNamedSemaphore::release()
{
    if (object_.isOpen())
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(object_.data()));
}
