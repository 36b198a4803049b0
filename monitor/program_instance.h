#pragma once

#include "monitor/string_table.h"

#include <span>
#include <string>

// What the program carries and where it lies: its string resources and the
// path of its own file. The program fills it from itself (see
// currentProgramInstance); a test gives strings and a path of its own.
struct sMonProgramInstance {
    std::span<const sMonStringResource> strings = monStringResources;
    std::string modulePath;  // empty when the system does not tell it
};

// This program: the built-in strings and the executable's path as the kernel names it.
sMonProgramInstance currentProgramInstance();
