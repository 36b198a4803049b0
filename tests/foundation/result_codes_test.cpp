/*
 * Checks that resultName replaces old text with a code's display name, and that a thrown result
 * code is caught by its type.
 */
#include "foundation/result_codes.h"

#include <gtest/gtest.h>

TEST(ResultCodes, DisplayNames)
{
    struct Case {
        int code;
        const char* name;
    };
    // Code 0 has a name of its own, while 40 and -1 both give XXXX.
    const Case cases[] = {
        {0, "unknown"},      {1, "OK"},          {4, "data Error"},     {10, "OS NetworkError"},
        {27, "Programing"},  {33, "EOF"},        {39, "Limit Exceeded"}, {40, "XXXX"},
        {-1, "XXXX"},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        resultName(text, c.code);
        EXPECT_EQ(text, c.name) << "code " << c.code;
    }
}

TEST(ResultCodes, ThrownByValue)
{
    try {
        throw rvFileError;
    } catch (ereturnvalue code) {
        EXPECT_EQ(code, rvFileError);
    }
}
