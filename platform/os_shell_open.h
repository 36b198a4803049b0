#pragma once

#include <string>

// The program of that name in a folder of PATH (absolute folders only, so
// the current directory never supplies it); false when there is none.
bool osFindInPath(const std::string& name, std::string& path);

// Hands a URL or a file to the desktop's opener, xdg-open from PATH, as one
// element of its argument vector, in a session of its own with standard input
// from /dev/null; it is not waited for. True when it could be started.
bool osOpenInShell(const std::string& target);
