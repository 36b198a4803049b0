#pragma once

#include <string_view>

// What the thread base needs of the operating system beyond std::thread.
struct sOSThread {
    // Names the calling thread for debuggers and ps (the kernel keeps 15 bytes).
    static void setCurrentName(std::string_view name);
};
