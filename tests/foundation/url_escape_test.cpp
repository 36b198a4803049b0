/*
 * Checks the URL escaping helpers: encoding and decoding of text and paths, removal of dot
 * segments, and a character search within a range. Several of them change their argument in place,
 * so the loops work on a copy and keep the input for messages. The encoders and decoders also
 * return a code, and decoding still delivers a usable text when that code is not rvOK.
 */
#include "foundation/url_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Letters, digits and * - . _ stay as they are; other bytes become % and two upper-case hex
// digits. The plus flag affects blanks alone.
TEST(UrlEscape, EncodeText) {
    struct Case {
        std::string in;
        bool plus;
        std::string out;
        ereturnvalue rv;
    } cases[] = {
        {"a b&c", false, "a%20b%26c", rvOK},
        {"a b&c", true, "a+b%26c", rvOK},
        {"", false, "", rvEmpty},
        {"~", false, "%7E", rvOK},
        {"\xE9", false, "%E9", rvOK},
        {"Az09*-._", false, "Az09*-._", rvOK},
        {"!\"#$%&'()+,/:;<=>?@[\\]^`{|}", false,
         "%21%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D", rvOK},
        {"\x00\x1f\x7f"s, true, "%00%1F%7F", rvOK},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(urlEncodeText(text, c.plus), c.rv) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// rvReject reports an escape that decodes to a slash or a zero byte, rvDataError a malformed one.
// An escape cut off by the end is dropped, so "%4" gives "", while "%zz1" has the wrong digits and
// stays as text. The two functions differ in '+', which becomes a blank in text but not in a path.
TEST(UrlEscape, DecodeTextAndPath) {
    struct Case {
        std::string in;
        std::string text;  // urlDecodeText
        ereturnvalue textRv;
        std::string path;  // urlUnescapePath
        ereturnvalue pathRv;
    } cases[] = {
        {"a+b%41%2f", "a bA/", rvReject, "a+bA/", rvReject},
        {"100%", "100", rvDataError, "100", rvDataError},
        {"%zz1", "%zz1", rvDataError, "%zz1", rvDataError},
        {"%4", "", rvDataError, "", rvDataError},
        {"a%", "a", rvDataError, "a", rvDataError},
        {"%00x", "\0x"s, rvReject, "\0x"s, rvReject},
        {"%2F%zz", "/%zz", rvDataError, "/%zz", rvDataError},
        {"%zz%2f", "%zz/", rvReject, "%zz/", rvReject},  // the last irregularity wins
        {"/a+b", "/a b", rvOK, "/a+b", rvOK},
        {"%e9%C3x", "\xE9\xC3x", rvOK, "\xE9\xC3x", rvOK},
        {"", "", rvOK, "", rvOK},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(urlDecodeText(text), c.textRv) << c.in;
        EXPECT_EQ(text, c.text) << c.in;
        std::string path = c.in;
        EXPECT_EQ(urlUnescapePath(path), c.pathRv) << c.in;
        EXPECT_EQ(path, c.path) << c.in;
    }
}

// '%' passes through, so "%41" is not escaped twice. Separators such as '/' and '=' also stay,
// unlike in urlEncodeText.
TEST(UrlEscape, EscapePath) {
    struct Case {
        std::string in;
        std::string out;
        ereturnvalue rv;
    } cases[] = {
        {"/a b/c;d.htm", "/a%20b/c%3Bd.htm", rvOK},
        {"%41", "%41", rvOK},
        {"", "", rvEmpty},
        {"\xE9", "%E9", rvOK},
        {"@!$%&'()*+,-./:=_Az9", "@!$%&'()*+,-./:=_Az9", rvOK},
        {"\"#;<>?[\\]^{}~`|\x7f", "%22%23%3B%3C%3E%3F%5B%5C%5D%5E%7B%7D%7E%60%7C%7F", rvOK},
    };
    for (const auto& c : cases) {
        // Old content must go even when the input is empty and the answer is rvEmpty.
        std::string out = "old";
        EXPECT_EQ(urlEscapePath(c.in, out), c.rv) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// A ".." takes away the segment before it if a separator stands in front of that segment. In
// "/x/../../y" the first one removes x, and the second has nothing left to remove and stays:
// "/../y". For the same reason "a/../b" and the drive in "C:\..\x" are untouched.
TEST(UrlEscape, RemoveDotSegments) {
    struct Case {
        std::string in;
        char sep;
        std::string out;
    } cases[] = {
        {"/a/./b/../c/.", '/', "/a/c/"},
        {"/a/b/..", '/', "/a/"},
        {"/../x", '/', "/../x"},
        {"a/../b", '/', "a/../b"},
        {"/x/../../y", '/', "/../y"},
        {"/a/../b/./c", '/', "/b/./c"},
        {"C:\\www\\sub\\..\\a.htm", '\\', "C:\\www\\a.htm"},
        {"C:\\..\\x", '\\', "C:\\..\\x"},
        {".", '/', ""},
        {"./a", '/', "a"},
        {"a/.", '/', "a/"},
        {"/a/b/c/../../d", '/', "/a/d"},
        {"/../../x", '/', "/../../x"},
        {"", '/', ""},
        {"/a/b/", '\\', "/a/b/"},  // only the chosen separator counts
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        urlRemoveDotSegments(path, c.sep);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

// Both ends of the range are included: "   x" with 0 to 3 finds index 3. urlFindAfterSpace skips
// leading blanks and accepts just the first character after them, so " a x" fails.
// urlFindBeforeSpace gives up at the first blank, and urlFindSchemeChars at a character no scheme
// may contain.
TEST(UrlEscape, FindChar) {
    struct Case {
        std::string text;
        int32_t from, to;
        char c;
        int mode;
        bool backwards;
        int32_t position;
    } cases[] = {
        {"mailto:a", 1, 7, ':', urlFindSchemeChars, false, 6},
        {"mail to:", 0, 7, ':', urlFindSchemeChars, false, -1},
        {"   x", 0, 3, 'x', urlFindAfterSpace, false, 3},
        {" a x", 0, 3, 'x', urlFindAfterSpace, false, -1},
        {"ab cd", 0, 4, 'd', urlFindBeforeSpace, false, -1},
        {"ab cd", 0, 4, 'b', urlFindBeforeSpace, false, 1},
        {"a/b/c", 0, 4, '/', urlFindAnywhere, true, 3},
        {"a/b/c", 0, 2, '/', urlFindAnywhere, true, 1},
        {"a/b/c", 3, 2, '/', urlFindAnywhere, false, -1},
        {"\xE9:", 0, 1, ':', urlFindSchemeChars, false, -1},
    };
    for (const auto& c : cases) {
        // A value no case expects: a failed search has to write -1 and not leave the position
        // alone.
        int32_t position = 99;
        EXPECT_EQ(urlFindChar(c.text, c.from, c.to, position, c.c, c.mode, c.backwards),
                  c.position >= 0)
            << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

}  // namespace
