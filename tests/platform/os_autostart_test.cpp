/*
 * Checks, over a table of program paths, the quoted and escaped text that sOSAutostart::execValue
 * makes of each.
 */
#include "platform/os_autostart.h"

#include <gtest/gtest.h>

namespace {

TEST(AutostartTest, ExecValueQuotesEveryProgramPath)
{
    struct Case {
        const char* program;
        const char* value;
    };
    // Percent doubles, a quote, dollar or backtick gains two backslashes, one backslash becomes
    // four, and a newline becomes backslash and n.
    const Case cases[] = {
        {"/opt/lwws/bin/lwwsmon", R"("/opt/lwws/bin/lwwsmon")"},
        {"/opt/my lwws/bin/lwwsmon", R"("/opt/my lwws/bin/lwwsmon")"},
        {"/opt/100%/lwwsmon", R"("/opt/100%%/lwwsmon")"},
        {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sOSAutostart::execValue(c.program), c.value) << c.program;
}

}  // namespace
