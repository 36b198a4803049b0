/*
 * Keeps a module's paused and stopped flags, using atomic exchanges so that each request also
 * learns the state it replaced.
 */
#include "foundation/server_module.h"

bool sXPServerModule::pause()
{
    if (stopped) {
        return true;
    }
    return paused.exchange(true);
}

bool sXPServerModule::stop()
{
    return stopped.exchange(true);
}

bool sXPServerModule::resume()
{
    if (stopped) {
        return true;
    }
    return paused.exchange(false);
}

void sXPServerModule::resetFlags()
{
    // Cleared first, so a thread that sees stopped cleared finds no old pause afterwards.
    paused = false;
    stopped = false;
}

ereturnvalue sXPServerModule::prepareStop()
{
    return rvOK;
}
