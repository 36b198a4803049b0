/*
 * Turns the argument words into a filled sHTTPCommandLine and then picks one action from its
 * flags. readCommandLine walks the words once, and applyOption tells it whether the plain words
 * that follow belong to the configuration path. chooseAction needs the filled structure and
 * settles conflicting flags by the order of its tests.
 */
#include "webserver/command_line.h"

#include <string_view>

namespace {

void appendWord(std::string& text, std::string_view word)
{
    if (!text.empty()) {
        text += ' ';
    }
    text += word;
}

void applyOption(std::string_view option, sHTTPCommandLine& line, bool& collectingPath)
{
    // Any option, even an unknown one, ends the path being gathered; only "f" starts it again. A
    // second "f" adds to the same configPath.
    collectingPath = false;
    if (option == "i") {
        line.install = true;
    } else if (option == "u") {
        line.uninstall = true;
    } else if (option == "c") {
        line.console = true;
    } else if (option == "s") {
        line.service = true;
    } else if (option == "?" || option == "h" || option == "help") {
        line.usage = true;
    } else if (option == "v") {
        line.version = true;
    } else if (option == "f") {
        collectingPath = true;
    } else if (option == "t") {
        line.test = true;
    } else if (option == "x") {
        line.fail = true;
    }
}

}  // namespace

void readCommandLine(const std::vector<const char*>& arguments, sHTTPCommandLine& line)
{
    line = sHTTPCommandLine{};
    bool sawOption = false;
    bool collectingPath = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) {
            continue;
        }
        const std::string_view word = arguments[i];
        if (i == 0) {
            line.programPath = word;
        } else if (!word.empty() && word.front() == '-') {
            // A lone "-" gives an empty option that sets no flag, yet it still ends the program
            // path.
            sawOption = true;
            applyOption(word.substr(1), line, collectingPath);
        } else if (collectingPath) {
            // The words "-f", "C:\My", "Sites\a.conf", "-c" give the path "C:\My Sites\a.conf" and
            // the console flag.
            appendWord(line.configPath, word);
        } else if (!sawOption) {
            // A program path with blanks, split into several words.
            appendWord(line.programPath, word);
        }
    }
}

ecommandaction chooseAction(const sHTTPCommandLine& line)
{
    if (line.usage) {
        return ecommandaction::usage;
    }
    if (line.version) {
        return ecommandaction::version;
    }
    if (line.test) {
        return ecommandaction::test;
    }
    if (line.fail) {
        return ecommandaction::fail;
    }
    if (line.service) {
        return ecommandaction::service;
    }
    if (line.install) {
        return ecommandaction::install;
    }
    if (line.uninstall) {
        return ecommandaction::uninstall;
    }
    if (line.console) {
        return ecommandaction::console;
    }
    // Without any action flag, as when started with no options, the program runs as a service.
    return ecommandaction::service;
}
