#include "platform/os_thread.h"

#include <pthread.h>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

void sOSThread::setCurrentName(std::string_view name)
{
    // Kept threads run one body after another, mostly of the same kind: a
    // name the thread has already is not set again.
    thread_local std::string current;
    std::string shortName(name.substr(0, 15));
    if (shortName == current)
        return;
    pthread_setname_np(pthread_self(), shortName.c_str());
    current = std::move(shortName);
}

void sOSThread::relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
