#pragma once

#include <cstdint>
#include <string>

// The monitor's way to the service manager: one connection per call, closed
// again before the call returns. Each call gives true when the manager
// accepted it. A test gives a manager of its own.
class sMonServiceManager {
public:
    virtual ~sMonServiceManager() = default;
    // state := the service's current state (eOSServiceState).
    virtual bool queryState(const std::string& name, std::uint32_t& state) = 0;
    virtual bool start(const std::string& name) = 0;
    virtual bool control(const std::string& name, std::uint32_t code) = 0;
};

// The system's service manager (the stand-in of platform/os_service_manager.h).
class sMonOsServiceManager : public sMonServiceManager {
public:
    bool queryState(const std::string& name, std::uint32_t& state) override;
    bool start(const std::string& name) override;
    bool control(const std::string& name, std::uint32_t code) override;
};
