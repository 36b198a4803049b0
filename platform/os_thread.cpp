#include "platform/os_thread.h"

#include <pthread.h>
#include <string>
#include <unistd.h>

uint32_t sOSThread::currentId()
{
    return static_cast<uint32_t>(gettid());
}

void sOSThread::setCurrentName(std::string_view name)
{
    std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}
