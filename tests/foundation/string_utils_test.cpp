/*
 * Checks the free string helpers that compare, search, split, trim, quote and convert text. Most
 * tests walk a table of inputs and expected results and call the helper once or a few times per
 * row, so a new case is usually just a new row. Output arguments often start with leftover text
 * such as "stale", which makes a helper that appends, or returns early without writing, fail its
 * row. The tests share no state and can run in any order.
 */
#include "foundation/string_utils.h"

#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Subtracting two truth values gives -1, 0 or 1 without negating n, so even INT_MIN works: 7 gives
// 1 - 0 = 1, and -7 gives 0 - 1 = -1.
int sign(int n) { return (n > 0) - (n < 0); }

TEST(StringUtils, Comparisons) {
    struct Case {
        std::string a, b;
        // exact is the very value strCompare must return, while noCase is only a sign: the result
        // of strCompareNoCase goes through sign() first, so its size is left open.
        int exact, noCase;
    };
    const std::vector<Case> cases = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"Content-Type", "content-type", -1, 0},
        {"ab", "abc", -1, -1},
        {"\xe9", "a", 1, 1},  // bytes are unsigned
        {std::string("ab\0x", 4), std::string("ab\0y", 4), 0, 0},  // a NUL ends the text
        {"", "", 0, 0},
        {"[", "a", -1, -1},  // '[' lies between 'Z' and 'a': folding goes to lower case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(strCompare(c.a, c.b), c.exact);
        EXPECT_EQ(sign(strCompareNoCase(c.a, c.b)), c.noCase);
    }
    // Six characters cover "HTTP/1" against "http/1", which match without case. Eight reach the
    // last digit, '1' against '0', and must differ.
    EXPECT_EQ(strCompareNoCaseN("HTTP/1.1", "http/1.0", 6), 0);
    EXPECT_NE(strCompareNoCaseN("HTTP/1.1", "http/1.0", 8), 0);
    // A count beyond the end of both texts is allowed; the comparison ends where they end.
    EXPECT_EQ(strCompareNoCaseN("ab", "ab", 10), 0);
}

TEST(StringUtils, EqualUnquoted) {
    struct Case {
        // At most one surrounding pair of double quotes is ignored: ""abc"" still differs from abc
        // because the inner pair remains. Single quotes count as ordinary text.
        const char *a, *b;
        bool ignoreCase, equal;
    };
    const Case cases[] = {
        {"\"abc\"", "abc", false, true},   {"\"ABC\"", "\"abc\"", true, true},
        {"\"ABC\"", "abc", false, false},  {"\"\"abc\"\"", "abc", false, false},
        {"\"", "\"", false, true},         {"\"\"", "", false, true},
        {"'abc'", "abc", false, false},    {"abc", "abcd", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strEqualUnquoted(c.a, c.b, c.ignoreCase), c.equal) << c.a << " vs " << c.b;
}

TEST(StringUtils, Searches) {
    struct Case {
        const char *text, *needle;
        // Expected positions from zero, with -1 for no match. An empty needle splits the helpers:
        // strFind and strFindLast report -1, but strFindNoCase reports 0, even in an empty text.
        // Matches may overlap for strFindLast, so "aa" in "aaa" is last found at 1.
        int first, noCase, last;
    };
    const Case cases[] = {
        {"abcabc", "bc", 1, 1, 4},
        {"abcabc", "BC", -1, 1, -1},
        {"abc", "", -1, 0, -1},
        {"", "", -1, 0, -1},
        {"", "a", -1, -1, -1},
        {"ab", "abc", -1, -1, -1},
        {"abc", "abc", 0, 0, 0},
        {"aaa", "aa", 0, 0, 1},
        {"x", "y", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        EXPECT_EQ(strFind(c.text, c.needle), c.first);
        EXPECT_EQ(strFindNoCase(c.text, c.needle), c.noCase);
        EXPECT_EQ(strFindLast(c.text, c.needle), c.last);
    }
    // Every byte takes part, NUL included: a part behind a NUL is found.
    const std::string withNul("a\0b\0b", 5);
    EXPECT_EQ(strFind(withNul, "b"), 2);
    EXPECT_EQ(strFindLast(withNul, "b"), 4);
    // The length has to be given. Made from the bare literal, the view would end at the leading
    // NUL and the needle would be empty.
    EXPECT_EQ(strFind(withNul, std::string_view("\0b", 2)), 1);
}

TEST(StringUtils, CaseChangesTouchOnlyAsciiLetters) {
    std::string out;
    // The byte 0xE9, and 0xC9 below, are letters in Latin-1 but not in ASCII. They must come
    // through unchanged, whatever the locale.
    strToUpperCase("mIxed-09_\xe9z", out);
    EXPECT_EQ(out, "MIXED-09_\xe9Z");
    strToLowerCase("MIXED-09_\xc9Z", out);
    EXPECT_EQ(out, "mixed-09_\xc9z");
    std::string text = "context";
    strMakeUpper(text);
    EXPECT_EQ(text, "CONTEXT");

    // A letter that follows a non-letter, or starts the text, becomes upper case and the other
    // letters become lower case. A digit counts as a non-letter, so "a1b" turns into "A1B".
    struct Case {
        const char *before, *after;
    };
    const Case cases[] = {
        {"content-TYPE", "Content-Type"}, {"x-FORWARDED-for", "X-Forwarded-For"},
        {"www-authenticate", "Www-Authenticate"}, {"a1b", "A1B"}, {"", ""}, {"--", "--"},
    };
    for (const Case& c : cases) {
        std::string t = c.before;
        strCapitalise(t);
        EXPECT_EQ(t, c.after);
    }
}

TEST(StringUtils, SplitFirst) {
    struct Case {
        const char *text, *separator;
        bool quoted;
        const char *head, *rest;
        // Tells whether a separator was met, which the two outputs alone cannot show: "key" and
        // "key " both give head "key" and an empty rest, but only the second was cut. An empty
        // separator means cutting at white space, here a blank or a tab.
        bool found;
    };
    const Case cases[] = {
        {"key", "", false, "key", "", false},
        {"key ", "", false, "key", "", true},
        {"key\tvalue more", "", false, "key", "value more", true},
        {"name: value", ": ", false, "name", "value", true},
        {"a=b=c", "=", false, "a", "b=c", true},
        {"", "=", false, "", "", false},
        {"\"a b\" c", "", false, "\"a", "b\" c", true},
        {"\"a b\" c", "", true, "\"a b\"", "c", true},
        {"x=\"1=2\"=3", "=", true, "x", "\"1=2\"=3", true},
        {"\"1=2\"=3", "=", true, "\"1=2\"", "3", true},
        {"\"all quoted\"", "", true, "\"all quoted\"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start filled because a text without a separator must still set them: the
        // whole text goes to head and rest is emptied.
        std::string head = "old", rest = "old";
        bool found = c.quoted ? strSplitFirstQuoted(c.text, head, rest, c.separator)
                              : strSplitFirst(c.text, head, rest, c.separator);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(StringUtils, SplitFirstMayCutItsOwnOutput) {
    // Here rest is both the text being cut and an output. The helper must not overwrite it before
    // both parts are taken from it.
    std::string head, rest = "a b c";
    ASSERT_TRUE(strSplitFirst(rest, head, rest, ""));
    EXPECT_EQ(head, "a");
    EXPECT_EQ(rest, "b c");
    // Now the text is also the first output. Storing "x" in head too early would destroy the "y"
    // that still has to go to rest.
    head = "x=y";
    ASSERT_TRUE(strSplitFirst(head, head, rest, "="));
    EXPECT_EQ(head, "x");
    EXPECT_EQ(rest, "y");
}

TEST(StringUtils, Split) {
    struct Case {
        const char *separator, *text;
        // With plain set, quotes are ordinary characters, so "a,b" in quotes is cut at its comma.
        // Without it, quoted sections stay whole and keep their quotes. The " AND " row also needs
        // the separator to match regardless of case, as it cuts at " and " too.
        bool plain, skipEmpty;
        // Largest number of parts, or 0 for no limit. The last part takes the uncut remainder: "a
        // b c" with limit 2 gives "a" and "b c".
        int limit;
        std::vector<std::string> parts;
    };
    // An empty text gives no parts at all, but a lone "," gives two empty ones. With the empty
    // separator each white-space character cuts by itself, so CR LF leaves an empty part between
    // its two characters unless empty parts are skipped.
    const std::vector<Case> cases = {
        {",", "a,,b,", true, false, 0, {"a", "", "b", ""}},
        {",", "a,,b,", true, true, 0, {"a", "b"}},
        {" ", "Sun,  06  Nov", true, true, 0, {"Sun,", "06", "Nov"}},
        {" ", "a b c", true, false, 2, {"a", "b c"}},
        {" ", "a b c", true, false, 1, {"a b c"}},
        {",", "", true, false, 0, {}},
        {",", "x", true, false, 0, {"x"}},
        {",", ",", true, false, 0, {"", ""}},
        {",", ",", true, true, 0, {}},
        {"", "a\tb\r\nc", true, false, 0, {"a", "b", "", "c"}},
        {"", "a\tb\r\nc", true, true, 0, {"a", "b", "c"}},
        {"::", "a::b::", true, false, 0, {"a", "b", ""}},
        {",", "\"a,b\",c", false, false, 0, {"\"a,b\"", "c"}},
        {",", "\"a,b\",c", true, false, 0, {"\"a", "b\"", "c"}},
        {" AND ", "x and y AND \"p and q\"", false, false, 0, {"x", "y", "\"p and q\""}},
        {"", "one \"two three\"\tfour", false, false, 0, {"one", "\"two three\"", "four"}},
        {",", ",,a,b,c", true, true, 2, {"a", "b,c"}},  // skipped parts do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.separator + "] " + c.text);
        // The old element must be gone afterwards, so strSplit has to clear the vector and not add
        // to it.
        std::vector<std::string> parts = {"stale"};
        EXPECT_EQ(strSplit(c.separator, c.text, parts, c.plain, c.skipEmpty, c.limit),
                  static_cast<int>(c.parts.size()));
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(StringUtils, SplitViewsCutsAsSplitDoes) {
    struct Case {
        const char *separator, *text;
        bool skipEmpty;
        int limit;
    };
    // The rows hold no expected parts: the result of strSplit on the same input is the yardstick.
    // A limit is needed in each row, since it also sets the number of slots.
    const Case cases[] = {
        {" ", "GET /a HTTP/1.1", true, 3},  {" ", "GET  /a  HTTP/1.1", true, 3}, {" ", "GET /a", true, 3},
        {" ", " GET /a b c ", true, 3},     {" ", "", true, 3},                  {",", "a,,b,", false, 8},
        {",", "a,,b,", true, 8},            {",", ",", false, 2},                {"::", "a::b::", false, 4},
        {"", "a\tb\r\nc", true, 2},        {",", ",,a,b,c", true, 2},           {" ", "x", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.separator + "] " + c.text);
        std::vector<std::string> expected;
        const int count = strSplit(c.separator, c.text, expected, true, c.skipEmpty, c.limit);
        // strSplitViews takes no limit argument; the number of slots it is given plays that part.
        std::vector<std::string_view> views(static_cast<size_t>(c.limit), "stale");
        // Has to stop the test on a mismatch, because count then decides how many slots are
        // compared. Slots beyond it keep "stale" and are left out.
        ASSERT_EQ(strSplitViews(c.separator, c.text, views, c.skipEmpty), count);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.begin() + count), expected);
    }
}

TEST(StringUtils, BufferGetLine) {
    struct Step {
        ereturnvalue result;
        const char* line;
        // Offset at which the next call must go on, just past the line end. For "a\r\n\r\nb" it
        // runs 3, 5, 6: CR LF counts as one line end, whereas "\n\r" counts as two.
        int position;
    };
    struct Case {
        std::string data;
        std::vector<Step> steps;
    };
    // A last line without a line end comes back together with rvEOF, as "b" does in the first row.
    // A caller must therefore look at the line before it stops on rvEOF.
    const std::vector<Case> cases = {
        {"a\r\n\r\nb", {{rvOK, "a", 3}, {rvEmpty, "", 5}, {rvEOF, "b", 6}, {rvEOF, "", 6}}},
        {"x\ny\rz\n", {{rvOK, "x", 2}, {rvOK, "y", 4}, {rvOK, "z", 6}, {rvEOF, "", 6}}},
        {"p\n\rq", {{rvOK, "p", 2}, {rvEmpty, "", 3}, {rvEOF, "q", 4}}},
        {"\r", {{rvEmpty, "", 1}, {rvEOF, "", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        sXPByteBuffer b;
        b.appendString(c.data);
        // Lives across the steps of one case, because each call reads it as its start and moves it
        // on.
        int position = 0;
        for (const Step& step : c.steps) {
            std::string line = "stale";
            EXPECT_EQ(bufferGetLine(b, position, line), step.result);
            EXPECT_EQ(line, step.line);
            EXPECT_EQ(position, step.position);
        }
    }
    sXPByteBuffer none;
    int position = 0;
    std::string line = "stale";
    EXPECT_EQ(bufferGetLine(none, position, line), rvEOF);
    EXPECT_EQ(line, "");
    EXPECT_EQ(position, 0);
}

TEST(StringUtils, Substr) {
    struct Case {
        // A negative start is taken as 0, not counted from the end: -5 with count 2 gives "ab",
        // where counting back would give "bc". A negative count means up to the end, and a start
        // at or past the end gives an empty text.
        int start, count;
        const char* result;
    };
    const Case cases[] = {
        {0, 3, "abc"}, {2, 2, "cd"}, {-5, 2, "ab"}, {3, -1, "def"}, {4, 100, "ef"},
        {6, 1, ""},    {9, -1, ""},  {1, 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        strSubstr("abcdef", out, c.start, c.count);
        EXPECT_EQ(out, c.result) << c.start << "," << c.count;
    }
    // Source and output are the same string, so the helper must cope with overwriting what it
    // reads.
    std::string self = "abcdef";
    strSubstr(self, self, 2, 3);
    EXPECT_EQ(self, "cde");
}

TEST(StringUtils, TrimAndQuote) {
    struct Case {
        const char *text, *left, *right, *both;
    };
    const Case trims[] = {
        {" \t\r\n x y \r\n", "x y \r\n", " \t\r\n x y", "x y"},
        {" \t\r\n", "", "", ""},
        {"\vx\f", "\vx\f", "\vx\f", "\vx\f"},  // only CR, LF, blank and TAB go
        {"", "", "", ""},
    };
    for (const Case& c : trims) {
        // Each trimmer gets its own copy, so that one call cannot hide a fault of the next.
        std::string l = c.text, r = c.text, b = c.text;
        EXPECT_EQ(strTrimLeft(l), c.left);
        EXPECT_EQ(strTrimRight(r), c.right);
        EXPECT_EQ(strTrimBoth(b), c.both);
        EXPECT_EQ(strTrimmedView(c.text), c.both);
    }

    struct Unquote {
        const char *before, *after;
    };
    // One matching pair is removed, of either kind, and the inner pair of '"x"' stays. Mixed
    // quotes are no pair. A lone single quote vanishes, but a lone double quote stays.
    const Unquote unquotes[] = {
        {"\"x\"", "x"}, {"'x'", "x"}, {"'", ""}, {"\"", "\""}, {"\"x'", "\"x'"},
        {"\"\"", ""},   {"x", "x"},   {"", ""},  {"'\"x\"'", "\"x\""},
    };
    for (const Unquote& c : unquotes) {
        std::string t = c.before;
        strUnquote(t);
        EXPECT_EQ(t, c.after) << c.before;
    }

    struct Quote {
        const char* before;
        // skipIfQuoted needs two quotes to see a text as quoted, so a lone quote is still wrapped
        // and becomes three. onlyIfBlank looks for a blank alone; a tab does not trigger quoting.
        // An empty text stays empty under either setting.
        bool skipIfQuoted, onlyIfBlank;
        const char* after;
    };
    const Quote quotes[] = {
        {"", false, false, ""},           {"", true, true, ""},
        {"a", false, false, "\"a\""},     {"\"a\"", true, false, "\"a\""},
        {"\"a\"", false, false, "\"\"a\"\""}, {"\"", true, false, "\"\"\""},
        {"ab", false, true, "ab"},        {"a b", false, true, "\"a b\""},
        {"a\tb", false, true, "a\tb"},
    };
    for (const Quote& c : quotes) {
        std::string t = c.before;
        strQuote(t, c.skipIfQuoted, c.onlyIfBlank);
        EXPECT_EQ(t, c.after) << c.before;
    }

    std::string path;
    strEnsureTrailingBackslash(path);
    EXPECT_EQ(path, "/");
    path = "/var/log";
    strEnsureTrailingBackslash(path);
    EXPECT_EQ(path, "/var/log/");
    // A second call must not add another separator.
    strEnsureTrailingBackslash(path);
    EXPECT_EQ(path, "/var/log/");
}

TEST(StringUtils, NumbersToText) {
    std::string out = "stale";
    // Written as a difference because 2147483648 does not fit an int. This value has no positive
    // counterpart, so a conversion that negates first would overflow.
    intToString(out, -2147483647 - 1);
    EXPECT_EQ(out, "-2147483648");
    intToString(out, 0);
    EXPECT_EQ(out, "0");
    // Appends to the "0" left by the call above, hence "042"; intToString replaces its output
    // instead.
    strAppendInt(out, 42);
    EXPECT_EQ(out, "042");
    doubleToString(out, 2.5);
    EXPECT_EQ(out, "2.500000");
    // Rounds to zero at six decimals, yet the minus sign stays, as with "%f".
    doubleToString(out, -0.0000004);
    EXPECT_EQ(out, "-0.000000");
    doubleToString(out, 1e20);
    EXPECT_EQ(out, "100000000000000000000.000000");
    // The largest doubles keep their whole text, however long.
    for (double big : {1e308, -1.7976931348623157e308}) {
        // The longest text here is a sign, 309 digits, a point and six decimals, 317 characters,
        // so the expected value is never cut short.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", big);
        doubleToString(out, big);
        EXPECT_GT(out.size(), 300u);
        EXPECT_EQ(out, expected);
    }
}

TEST(StringUtils, TextToNumbersParseLikeAtoiAndSaturate) {
    struct Case {
        std::string text;
        int toInt;
        bool isUnsigned;  // strToUnsigned accepts it, giving toInt
    };
    // strToInt skips leading white space, takes a sign and stops at the first other character.
    // strToUnsigned wants digits only and at least one, yet it also saturates: "2147483648" is
    // accepted as INT_MAX. The last literal is split because "\03" would be read as a single octal
    // escape.
    const std::vector<Case> cases = {
        {"", 0, false},
        {"42", 42, true},
        {"007", 7, true},
        {"  \t\n-17xyz", -17, false},
        {"+5", 5, false},
        {"- 5", 0, false},
        {"abc", 0, false},
        {"12 34", 12, false},
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MAX, true},
        {"99999999999999999999999", INT_MAX, true},
        {"-2147483648", INT_MIN, false},
        {"-2147483649", INT_MIN, false},
        {"-99999999999999999999999", INT_MIN, false},
        {std::string("12\0" "3", 4), 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strToInt(c.text), c.toInt);
        // A marker: when strToUnsigned refuses the text, it must leave the output as it was.
        int value = -99;
        EXPECT_EQ(strToUnsigned(c.text, value), c.isUnsigned);
        EXPECT_EQ(value, c.isUnsigned ? c.toInt : -99);
    }

    struct DoubleCase {
        const char* text;
        double value;
    };
    const DoubleCase doubles[] = {
        {"", 0.0}, {"2.5", 2.5}, {"  -1e3xyz", -1000.0}, {"abc", 0.0}, {".5", 0.5}, {"1,5", 1.0},
    };
    for (const DoubleCase& c : doubles) EXPECT_DOUBLE_EQ(strToDouble(c.text), c.value) << c.text;
    // A hundred digits before the point must all count; text cut to a shorter length would give a
    // much smaller number.
    EXPECT_DOUBLE_EQ(strToDouble(std::string(100, '1') + ".5"), 1.1111111111111111e99);
}

TEST(StringUtils, PositiveIntAndRanges) {
    struct Case {
        const char* text;
        bool positive;
    };
    // Only digits pass, nine at most, and zero is accepted. Nine digits always fit an int;
    // 1234567890 would fit as well but is refused for its length.
    const Case cases[] = {
        {"0", true},  {"000000000", true}, {"123456789", true}, {"1234567890", false},
        {"-1", false}, {"", false},        {"+1", false},        {"1 ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(strIsPositiveInt(c.text), c.positive) << c.text;

    struct Clamp {
        int value, min, max;
        int after;
        bool inRange;
    };
    // Both ends belong to the range. A max below min is ignored and only the lower bound holds:
    // with 10 and 1, 5 is raised to 10 while 12 stays and counts as in range.
    const Clamp clamps[] = {
        {5, 10, 1, 10, false}, {12, 10, 1, 12, true}, {5, 0, 10, 5, true},
        {11, 0, 10, 10, false}, {-1, 0, 10, 0, false}, {10, 0, 10, 10, true},
    };
    for (const Clamp& c : clamps) {
        int value = c.value;
        EXPECT_EQ(clampToRange(value, c.min, c.max), c.inRange) << c.value;
        EXPECT_EQ(value, c.after) << c.value;
    }
}

TEST(StringUtils, HexDigits) {
    const std::string digits = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(hexDigit(v), digits[v]);
        EXPECT_EQ(hexDigitValue(digits[v]), v);
        // Digits pass through tolower unchanged, so this adds the lower-case letters 'a' to 'f'.
        EXPECT_EQ(hexDigitValue(static_cast<char>(std::tolower(digits[v]))), v);
    }
    EXPECT_EQ(hexDigit(16), '0');
    EXPECT_EQ(hexDigit(-1), '0');
    // A character that is no hex digit gives 0, the same as '0', so callers cannot detect bad
    // input from the result. '\xff' is negative where char is signed and must not be used as a
    // table index as it stands.
    EXPECT_EQ(hexDigitValue('g'), 0);
    EXPECT_EQ(hexDigitValue('\xff'), 0);
}

}  // namespace
