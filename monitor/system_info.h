#pragma once

#include "platform/os_version.h"

// The facts of the system the monitor asks for; a test gives other systems.
class sMonSystemInfo {
public:
    virtual ~sMonSystemInfo() = default;
    // False when the system does not tell its version.
    virtual bool readVersion(sOSVersion& version) = 0;
};

// This system: the kernel's release, in the family with services.
class sMonOsSystemInfo : public sMonSystemInfo {
public:
    bool readVersion(sOSVersion& version) override { return osReadVersion(version); }
};
