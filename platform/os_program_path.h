#pragma once

#include <string>

// The program's own path as the command line gives it: argv0 when it holds a
// '/', else (the program was found through PATH) the executable's full path.
std::string osProgramPath(const char* argv0);
// The running executable's full path (/proc/self/exe); false when it cannot be had.
bool osExecutablePath(std::string& path);
