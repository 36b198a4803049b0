/*
 * Checks the conversions between raw text, escaped text, HTML and identifiers, and the table of
 * HTML entity names behind them. Most cases run through expectAll(), which calls a conversion on a
 * string that already has content and so proves that output is appended. Sources with a NUL inside
 * show that the text ends there, whatever length the view has. The table is one shared instance,
 * also when several threads ask for it together.
 */
#include "script/text_conversions.h"

#include "script/html_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Conversion = std::function<void(std::string&, std::string_view)>;

struct Case {
    std::string source, expected;
};

void expectAll(const char* name, const Conversion& convert, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name) + ": " + c.source);
        std::string out = "kept ";
        convert(out, c.source);
        EXPECT_EQ(out, "kept " + c.expected);  // appended to what is there
    }
}

// The explicit length keeps the NUL and what follows it; built from the bare literal, the string
// would end after "ab".
const std::string kNul("ab\0cd", 5);

TEST(TextConversions, Escape) {
    expectAll("escape", strEscape,
              {
                  {"a\tb\"c\\d", "a\\tb\\\"c\\\\d"},
                  {"\n\r\f", "\\n\\r\\f"},
                  {"\v$", "\v$"},  // no other control byte, no dollar
                  {kNul, "ab"},
              });
}

TEST(TextConversions, Unescape) {
    // strUnescape takes its source first and its output second, so a lambda swaps them to fit
    // Conversion.
    auto unescape = [](std::string& out, std::string_view source) { strUnescape(source, out); };
    // Only n, r and t stand for control bytes here. Before another character the backslash is just
    // dropped, so \q gives q and \f gives the letter f.
    expectAll("unescape", unescape,
              {
                  {"\\q\\f\\$", "qf$"},
                  {"\\\"\\\\\\n\\r\\t", "\"\\\n\r\t"},
                  {"end\\", "end\\"},  // a lone backslash at the end is kept
                  {"\\\\", "\\"},
                  {"", ""},
                  {kNul, "ab"},
              });
    // Escaping writes the form feed as backslash and f, and unescaping turns that pair into a
    // plain f, so the form feed is lost on the way back.
    std::string formFeed;
    strEscape(formFeed, "\f");
    std::string back;
    strUnescape(formFeed, back);
    EXPECT_EQ(back, "f");  // not an exact inverse
}

TEST(TextConversions, TextToHtml) {
    // The CR vanishes and the LF becomes the tag plus a line feed. Bytes above 127 and runs of
    // blanks pass unchanged.
    expectAll("texttohtml", strTextToHtml,
              {
                  {"a\r\nb", "a<BR>\nb"},
                  {"\t", "&nbsp;"},
                  {"\f", "<P>\n"},
                  {"\xe9 ", "\xe9 "},
                  {"<a href=\"x\">&</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
                  {"  two  blanks", "  two  blanks"},
                  {kNul, "ab"},
              });
    // The escapes are resolved first and the result is then turned into HTML: backslash and n
    // become a line feed, which becomes <BR>.
    expectAll("escapetohtml", strEscapeToHtml, {{"\\n", "<BR>\n"}, {"\\\"<", "&quot;&lt;"}});
    expectAll("htmltoescape", strHtmlToEscape, {{"<b>\"x\"</b>", "<b>\\\"x\\\"</b>"}});
    auto htmlToText = [](std::string& out, std::string_view source) { strHtmlToText(source, out); };
    // Tags and entities stay as they are in this direction.
    expectAll("htmltotext", htmlToText, {{"<b>&amp;</b>", "<b>&amp;</b>"}, {kNul, "ab"}});
}

TEST(TextConversions, MakeIdentifier) {
    // Each byte that does not fit becomes one underscore, a leading digit included, and an empty
    // source gives a single underscore.
    expectAll("makeidentifier", makeIdentifier,
              {
                  {"CONTENT-TYPE", "CONTENT_TYPE"},
                  {"1abc", "_abc"},
                  {"", "_"},
                  {"9", "_"},
                  {"a.b", "a_b"},
                  {"_x9", "_x9"},
                  {"\xe9t\xe9", "_t_"},
                  {kNul, "ab"},
              });
    // The rules apply to the source alone: the dash already in the output stays.
    std::string appended = "x-";
    makeIdentifier(appended, "a-b");
    EXPECT_EQ(appended, "x-a_b") << "the identifier is appended";
}

TEST(TextConversions, IsIdentifierTextAgreesWithMakeIdentifier) {
    for (const std::string text : {"CONTENT_TYPE", "CONTENT-TYPE", "_x9", "x", "1abc", "", "9", "\xe9t", "a b"}) {
        std::string made;
        makeIdentifier(made, text);
        // A text is an identifier exactly when making one from it changes nothing.
        EXPECT_EQ(isIdentifierText(text), made == text) << text;
    }
    EXPECT_FALSE(isIdentifierText(kNul)) << "a NUL cuts the name";
    EXPECT_FALSE(isIdentifierText(std::string("a\0", 2)));
}

TEST(HtmlTables, EntityNames) {
    std::set<std::string_view> names;
    std::set<int> codes;
    for (const sScriptHtmlEntity& e : kScriptHtmlEntities) {
        names.insert(e.name);
        codes.insert(e.code);
    }
    // There are six more names than codes, so some codes have more than one name, and a lookup by
    // code must settle on one.
    EXPECT_EQ(names.size(), 258u);
    EXPECT_EQ(codes.size(), 252u);
    const sScriptHtmlTables& tables = sScriptHtmlTables::instance();
    struct Lookup {
        std::int16_t code;
        const char* name;
    };
    for (const Lookup& l : std::vector<Lookup>{{34, "quot"}, {38, "amp"}, {60, "lt"}, {62, "gt"}, {169, "copy"},
                                               {174, "reg"}, {160, "nbsp"}, {255, "yuml"}, {402, "fnof"},
                                               {937, "Omega"}, {8364, "euro"}, {9830, "diams"}, {8465, "image"}}) {
        std::string_view name;
        EXPECT_EQ(tables.entityName(l.code, name), rvOK) << l.code;
        EXPECT_EQ(name, l.name);
    }
    // A failed lookup leaves the caller's string as it was.
    std::string_view untouched = "untouched";
    EXPECT_EQ(tables.entityName(39, untouched), rvNotFound);
    EXPECT_EQ(tables.entityName(-1, untouched), rvNotFound);
    EXPECT_EQ(untouched, "untouched");
    std::string owned = "untouched";
    EXPECT_EQ(tables.entityName(8482, owned), rvOK);
    EXPECT_EQ(owned, "trade");
    EXPECT_EQ(tables.entityName(1, owned), rvNotFound);
    EXPECT_EQ(owned, "trade");
    int ascii = 0;
    // The four are the quote, the ampersand and the two angle brackets.
    for (int b = 1; b < 128; ++b) ascii += !tables.asciiName(static_cast<unsigned char>(b)).empty();
    EXPECT_EQ(ascii, 4);
}

TEST(HtmlTables, OneTableForThreadsThatComeTogether) {
    // Sized before the threads start and written one slot per thread, so the slots need no lock;
    // they are read after the joins.
    std::vector<const sScriptHtmlTables*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            seen[i] = &sScriptHtmlTables::instance();
            std::string out;
            strTextToHtml(out, "<&>");
            EXPECT_EQ(out, "&lt;&amp;&gt;");
        });
    for (std::thread& t : threads) t.join();
    for (const sScriptHtmlTables* t : seen) EXPECT_EQ(t, seen[0]);
}

}  // namespace
