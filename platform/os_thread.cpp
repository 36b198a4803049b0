#include "platform/os_thread.h"

#include <pthread.h>
#include <sched.h>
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

void sOSThread::setCurrentThroughput(bool throughput)
{
    // As with the name, a kept thread's policy is changed only when a body
    // of another kind comes.
    thread_local bool current = false;
    if (throughput == current)
        return;
    sched_param param {};
    if (pthread_setschedparam(pthread_self(), throughput ? SCHED_BATCH : SCHED_OTHER, &param) == 0)
        current = throughput;
}

void sOSThread::relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
