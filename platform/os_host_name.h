#pragma once

#include <string>

// The name of this machine.
struct sOSHostName {
    // False, with name unchanged, when the system does not give one.
    static bool read(std::string& name);
};
