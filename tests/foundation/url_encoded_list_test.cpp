/*
 * Checks how sXPQueryList turns a query text into decoded name and value pairs, in order and with
 * duplicates kept. The raw text is held beside the pairs, and parse rebuilds the pairs from it.
 */
#include "foundation/url_encoded_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const sXPQueryList& list)
{
    Pairs out;
    for (int i = 0; i < list.count(); ++i) {
        std::string name;
        std::string value;
        EXPECT_EQ(list.at(i, name, value), rvOK);
        out.emplace_back(name, value);
    }
    return out;
}

TEST(UrlEncodedList, ParsesPairsInOrder)
{
    struct Case {
        std::string text;
        Pairs pairs;
    };
    // Splitting comes before decoding, so %26 in "q%26r" becomes part of the name and separates
    // nothing. Pairs without a name, as in "&&" and "=d", are dropped. The length 5 keeps the zero
    // byte in the expected value.
    const Case cases[] = {
        {"", {}},
        {"=", {}},
        {"a", {{"a", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"x=%zz", {{"x", "%zz"}}},
        {"n=1&n=2", {{"n", "1"}, {"n", "2"}}},
        {"a=1&b=x+y&&c&=d&e=%3D", {{"a", "1"}, {"b", "x y"}, {"c", ""}, {"e", "="}}},
        {"q%26r=%26%3d&path=%2Fetc%00&last=100%", {{"q&r", "&="}, {"path", std::string("/etc\0", 5)}, {"last", "100"}}},
        {"%20=%41", {{" ", "A"}}},
    };
    for (const auto& c : cases) {
        sXPQueryList list(c.text);
        EXPECT_EQ(list.rawText(), c.text);
        EXPECT_EQ(pairsOf(list), c.pairs) << c.text;
        EXPECT_EQ(list.nameList().size(), list.valueList().size());
    }
}

TEST(UrlEncodedList, AddAndIndexOutsideTheList)
{
    sXPQueryList list("a=1");
    EXPECT_EQ(list.add("", "x"), rvReject);
    EXPECT_EQ(list.add("b", ""), rvOK);
    EXPECT_EQ(pairsOf(list), (Pairs{{"a", "1"}, {"b", ""}}));

    // Filled beforehand to show that a failed at clears both outputs.
    std::string name = "stale";
    std::string value = "stale";
    EXPECT_EQ(list.at(2, name, value), rvEmpty);
    EXPECT_EQ(list.at(-1, name, value), rvEmpty);
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, "");

    list.parse();
    EXPECT_EQ(pairsOf(list), (Pairs{{"a", "1"}})) << "parse rebuilds from the raw text";
}

}  // namespace
