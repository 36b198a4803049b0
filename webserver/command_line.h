#pragma once

#include <string>
#include <vector>

// The command line of lwwserv, as read and before anything runs.
struct sHTTPCommandLine {
    std::string programPath;
    std::string configPath;
    bool install = false;
    bool uninstall = false;
    bool console = false;
    bool service = false;
    bool usage = false;
    bool version = false;
    bool test = false;
    bool fail = false;
};

// The one action a command line runs, the first that applies in this order.
enum class ecommandaction { usage, version, test, fail, service, install, uninstall, console };

// arguments[0] is the program's own path; a null argument is skipped. Only '-'
// begins an option (a word beginning with '/' is a path); options compare
// exactly. Words after "f" form the configuration path, words before the first
// option continue the program path, each joined with one blank.
void readCommandLine(const std::vector<const char*>& arguments, sHTTPCommandLine& line);
ecommandaction chooseAction(const sHTTPCommandLine& line);
