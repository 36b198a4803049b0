/*
 * Carries out the monitor's service calls with a local sOSServiceManager each time, so no
 * connection is shared between calls. Each method connects, opens the named service and then makes
 * its one request; the first step that fails ends the call with false.
 */
#include "monitor/service_manager_link.h"

#include "platform/os_service_manager.h"

namespace {

// A connection with the right to connect only, and the service opened on it.
bool openService(sOSServiceManager& manager, const std::string& name)
{
    return manager.open(false) == 0 && manager.openService(name) == 0;
}

}  // namespace

bool sMonOsServiceManager::queryState(const std::string& name, std::uint32_t& state)
{
    sOSServiceManager manager;
    sOSServiceStatus status;
    if (!openService(manager, name) || manager.queryStatus(name, status) != 0)
        return false;
    // Written on success only; a failed query leaves the caller's value as it was.
    state = status.currentState;
    return true;
}

bool sMonOsServiceManager::start(const std::string& name)
{
    sOSServiceManager manager;
    return openService(manager, name) && manager.startService(name) == 0;
}

bool sMonOsServiceManager::control(const std::string& name, std::uint32_t code)
{
    sOSServiceManager manager;
    sOSServiceStatus status;
    return openService(manager, name) && manager.controlService(name, code, status) == 0;
}
