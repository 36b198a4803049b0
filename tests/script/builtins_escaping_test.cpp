/*
 * Runs small scripts that escape, unescape and convert texts, and compares what they echo with the
 * expected bytes. Tables of expressions go through one helper, which starts a new run for each
 * case and checks the type of the result along with its text. Bytes that a script literal cannot
 * express reach the script as the environment variable T.
 */
#include "tests/script/builtin_script_fixture.h"

namespace {

struct ConversionCase {
    std::string expression;
    std::string text;
};

}  // namespace

class EscapingBuiltins : public BuiltinScriptTest {
protected:
    // Each expression's string result; T holds a text the script cannot write
    // as a literal.
    void expectTexts(const std::vector<ConversionCase>& cases, const std::string& t = {})
    {
        // The type is echoed before the text, so urlqueryencode(12) has to print "4:12": the
        // integer 12 coming back unconverted would print "1:12" and fail.
        for (const ConversionCase& c : cases) {
            EXPECT_EQ(run("$r = " + c.expression + "; echo(type($r), \":\", $r);", {{"T", t}}), "4:" + c.text)
                << c.expression;
        }
    }
};

TEST_F(EscapingBuiltins, UrlEncodingKeepsTheSafeCharacters)
{
    const std::vector<ConversionCase> cases = {
        {"urlencode(\"a b&c\")", "a%20b%26c"},
        {"urlqueryencode(\"a b&c\")", "a+b%26c"},
        {"urlencode(\"AZaz09*-._\")", "AZaz09*-._"},
        {"urlqueryencode(\"~/+%\")", "%7E%2F%2B%25"},
        {"urlencode(envvar(\"T\"))", "%01%0A%7F%80%E9%FF"},
        {"urlencode(\"\")", ""},
        {"urlqueryencode(12)", "12"},
    };
    // These six bytes are T for the envvar("T") row. Control bytes and bytes from 0x80 up each
    // become a percent sign and two upper-case hex digits.
    expectTexts(cases, "\x01\n\x7F\x80\xE9\xFF");
}

TEST_F(EscapingBuiltins, BothDecodersDecodeAlike)
{
    // Each row begins at the parenthesis because the loop below puts the decoder's name in front.
    // A percent sign before two non-hex characters stays, while an escape cut off by the end of
    // the text is dropped. In "%%41" the first sign stays and "%41" becomes A.
    const std::vector<ConversionCase> cases = {
        {"(\"a+b%41\")", "a bA"},
        {"(\"%4a%4A\")", "JJ"},
        {"(\"%zz1\")", "%zz1"},
        {"(\"%2F%zz\")", "/%zz"},
        {"(\"abc%4\")", "abc"},
        {"(\"abc%\")", "abc"},
        {"(\"%\")", ""},
        {"(\"%%41\")", "%A"},
        {"(urlencode(envvar(\"T\")))", "\x01 +\xE9"},
    };
    for (const char* decoder : {"urldecode", "urlquerydecode"}) {
        std::vector<ConversionCase> calls;
        for (const ConversionCase& c : cases)
            calls.push_back({decoder + c.expression, c.text});
        // urlencode turns the plus in T into %2B, so it survives the round trip although both
        // decoders read a bare plus as a space.
        expectTexts(calls, "\x01 +\xE9");
    }
    // A decoded NUL stays in the text.
    EXPECT_EQ(run("echo(urldecode(\"a%00b\"), \"|\");"), std::string("a\0b|", 4));
}

TEST_F(EscapingBuiltins, BackslashAndHtmlConversions)
{
    const std::vector<ConversionCase> cases = {
        {R"(escapestr("t\tl\nq\"b\\"))", R"(t\tl\nq\"b\\)"},
        {"escapestr(envvar(\"T\"))", R"(\f\r)"},
        {R"(unescapestr("a\\tb\\$\\x\\"))", "a\tb$x\\"},
        {R"(unescapestr(escapestr("l\nb\\e")))", "l\nb\\e"},
        {R"(texttohtml("<a & \"b\">"))", "&lt;a &amp; &quot;b&quot;&gt;"},
        {R"(texttohtml("a\tb\nc"))", "a&nbsp;b<BR>\nc"},
        {"texttohtml(12)", "12"},
        {R"(escapetohtml("a\\tb<"))", "a&nbsp;b&lt;"},
        {R"(htmltoescape("x\ty\""))", R"(x\ty\")"},
        {R"(htmltotext("&lt;b&gt;"))", "&lt;b&gt;"},
        // The conversions stop at a NUL.
        {R"(escapestr(urldecode("a%00\n")))", "a"},
    };
    expectTexts(cases, "\f\r");
}

TEST_F(EscapingBuiltins, CountErrorsNameTheBuiltinOrUrlendecode)
{
    struct Case {
        std::string name;
        std::string label;
    };
    // The message is compared whole, so the label must match exactly. The four URL builtins share
    // one label, and the others report their own names.
    const Case cases[] = {
        {"escapestr", "escapestr"},
        {"unescapestr", "unescapestr"},
        {"escapetohtml", "escapetohtml"},
        {"htmltoescape", "htmltoescape"},
        {"texttohtml", "texttohtml"},
        {"htmltotext", "htmltotext"},
        {"urlencode", "urlendecode"},
        {"urldecode", "urlendecode"},
        {"urlqueryencode", "urlendecode"},
        {"urlquerydecode", "urlendecode"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.name + "(1, 2);"), countError(c.label, 1, 2));
        EXPECT_EQ(run(c.name + "();"), countError(c.label, 1, 0));
    }
}
