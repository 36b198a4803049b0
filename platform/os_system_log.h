#pragma once

#include <string>

// One warning line in the desktop's system log (syslog, under the program's
// name and process id), also written on standard error so that a user who
// started the program from a terminal sees it.
void osSystemLogWarning(const std::string& program, const std::string& text);
