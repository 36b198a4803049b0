/*
 * Wraps a pthread mutex of the adaptive kind, built inside the object's own byte storage so that
 * the header needs no pthread type. The object cannot be copied or moved, because the mutex must
 * stay at its address.
 */
#include "platform/os_adaptive_mutex.h"

#include <pthread.h>
#include <new>
#include <system_error>

namespace {

pthread_mutex_t* native(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

}  // namespace

sOSAdaptiveMutex::sOSAdaptiveMutex()
{
    // Stops the build on a platform whose mutex would not fit the storage.
    static_assert(sizeof(pthread_mutex_t) <= storageBytes && alignof(pthread_mutex_t) <= 16);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

sOSAdaptiveMutex::~sOSAdaptiveMutex()
{
    pthread_mutex_destroy(native(storage_));
}

void sOSAdaptiveMutex::lock()
{
    if (const int error = pthread_mutex_lock(native(storage_)))
        throw std::system_error(error, std::generic_category());
}

bool sOSAdaptiveMutex::try_lock()
{
    // Any error reads as not taken, whereas lock throws.
    return pthread_mutex_trylock(native(storage_)) == 0;
}

void sOSAdaptiveMutex::unlock()
{
    pthread_mutex_unlock(native(storage_));
}
