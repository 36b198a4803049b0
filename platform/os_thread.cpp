#include "platform/os_thread.h"

#include <pthread.h>
#include <string>

void sOSThread::setCurrentName(std::string_view name)
{
    std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}
