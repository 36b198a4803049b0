#pragma once

#include <string>

#include "platform/os_version.h"

// What scripts may learn about the machine: the user the server runs as, the
// node name and the kernel's version. Tests install a fake in place of the
// system's own answers.
class sOSSystemFacts {
public:
    virtual ~sOSSystemFacts() = default;

    // Each answers false, leaving its output alone, when the system does not tell.
    virtual bool userName(std::string& name) const;      // the effective user's login name
    virtual bool computerName(std::string& name) const;  // the node name, unchanged
    virtual bool kernelRelease(std::string& release) const;
    // Major, minor and build read from kernelRelease.
    bool version(sOSVersion& version) const;

    // The installed facts; the system's own unless a test installed others.
    static const sOSSystemFacts& current();
    // Installs facts (none: the system's own again); the caller keeps them alive.
    static void install(const sOSSystemFacts* facts);
};
