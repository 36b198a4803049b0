#pragma once

#include <string>
#include <vector>

class sOSEnvironment {
public:
    // The running process's NAME=VALUE strings, in the order the system keeps them.
    static void processStrings(std::vector<std::string>& strings);
};
