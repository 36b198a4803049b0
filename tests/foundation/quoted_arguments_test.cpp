#include "foundation/quoted_arguments.h"

#include <gtest/gtest.h>

TEST(QuotedArguments, SplitsByTheQuotedArgumentRules)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"/bin/prog", {"/bin/prog"}},
        {"\"/opt/my progs/run\" -x", {"/opt/my progs/run", "-x"}},
        {"\"/opt/a b\"/c d", {"/opt/a b/c", "d"}},      // the program word only switches quoting
        {"p \"a b\" c\td", {"p", "a b", "c", "d"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},              // 3 backslashes + quote: one backslash, a quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},             // 2 backslashes + quote: one backslash, quoting on
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},             // backslashes before no quote stay
        {"p \"a\"\"b\"", {"p", "a\"b"}},                 // "" inside quotes is one quote
        {"p \"\"", {"p", ""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"stale"};
        splitQuotedArguments(c.text, words);
        EXPECT_EQ(words, c.words) << c.text;
    }
}
