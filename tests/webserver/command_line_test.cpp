/*
 * Checks how an argument list becomes a program path, a configuration path and one action. Each
 * row is read into a fresh sHTTPCommandLine by readCommandLine, and chooseAction then picks the
 * action from what was stored.
 */
#include "webserver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, ReadsOptionsAndWordsAndChoosesOneAction)
{
    struct Case {
        std::vector<const char*> args;
        std::string programPath;
        std::string configPath;
        ecommandaction action;
    };
    // Words without a leading '-' join the path being read with one blank, so "/my" and
    // "configs/a.conf" after -f give "/my configs/a.conf", and a second -f adds to the same path.
    // After -c no path is open and such words are dropped. Where a row holds several action
    // options, the action of the last one is expected; unknown options such as -C or --c change
    // nothing.
    const Case cases[] = {
        {{"/srv/bin/lwwserv"}, "/srv/bin/lwwserv", "", ecommandaction::service},
        {{"/opt/My", "Server/bin/lwwserv", "-c"}, "/opt/My Server/bin/lwwserv", "", ecommandaction::console},
        {{"lwwserv", "-c", "-f", "/my", "configs/a.conf"}, "lwwserv", "/my configs/a.conf", ecommandaction::console},
        {{"lwwserv", "-f", "a", "-f", "b"}, "lwwserv", "a b", ecommandaction::service},
        {{"lwwserv", "-f", "-c"}, "lwwserv", "", ecommandaction::console},
        {{"lwwserv", "-c", "stray", "words"}, "lwwserv", "", ecommandaction::console},
        {{"lwwserv", "-C", "-help2", "--c", "-install"}, "lwwserv", "", ecommandaction::service},
        {{"lwwserv", "/c"}, "lwwserv /c", "", ecommandaction::service},  // '/' begins a path
        {{"lwwserv", "-f", "/etc/lwws.conf", "-c"}, "lwwserv", "/etc/lwws.conf", ecommandaction::console},
        {{"lwwserv", "-i", "-s"}, "lwwserv", "", ecommandaction::service},
        {{"lwwserv", "-c", "-u", "-i"}, "lwwserv", "", ecommandaction::install},
        {{"lwwserv", "-c", "-u"}, "lwwserv", "", ecommandaction::uninstall},
        {{"lwwserv", "-s", "-x"}, "lwwserv", "", ecommandaction::fail},
        {{"lwwserv", "-x", "-t"}, "lwwserv", "", ecommandaction::test},
        {{"lwwserv", "-t", "-v"}, "lwwserv", "", ecommandaction::version},
        {{"lwwserv", "-v", "-h"}, "lwwserv", "", ecommandaction::usage},
        {{"lwwserv", "-?"}, "lwwserv", "", ecommandaction::usage},
        {{"lwwserv", "-help"}, "lwwserv", "", ecommandaction::usage},
        {{"lwwserv", nullptr, "-c"}, "lwwserv", "", ecommandaction::console},
        {{nullptr, "part", "-c"}, "part", "", ecommandaction::console},
        {{"lwwserv", "-"}, "lwwserv", "", ecommandaction::service},
    };
    for (const Case& c : cases) {
        std::string joined;
        // A std::string must not be built from a null pointer, and two rows contain one.
        for (const char* a : c.args)
            joined += std::string(a != nullptr ? a : "(null)") + " ";
        SCOPED_TRACE(joined);
        sHTTPCommandLine line;
        readCommandLine(c.args, line);
        EXPECT_EQ(line.programPath, c.programPath);
        EXPECT_EQ(line.configPath, c.configPath);
        EXPECT_EQ(chooseAction(line), c.action);
    }
}

}  // namespace
