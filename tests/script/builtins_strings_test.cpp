/*
 * Checks the text builtins for measuring, comparing, searching, trimming, quoting and cutting.
 * Most tests hand tables of calls and expected echoes to the fixture, so a numeric result is
 * compared in its text form. Texts with an embedded NUL go straight to the builtin handler, and
 * argument count errors have a table of their own.
 */
#include "script/core_builtins.h"
#include "tests/script/builtin_echo_fixture.h"

class StringBuiltins : public BuiltinEchoTest {};

TEST_F(StringBuiltins, MeasureCompareAndSearch)
{
    // Arguments are taken in their text form, so strlen(1.5) measures "1.500000" and gives 8. The
    // two "[" rows fix the direction of case folding: "[" is 0x5B, below "a" (0x61) but above "A"
    // (0x41), so folding to upper case would turn the stricmp result positive. A negative count
    // for strncmp compares the whole texts, and searching for an empty text finds nothing.
    expectEchoes({
        {"strlen($none)", "0"},
        {"strlen(-12)", "3"},
        {"strlen(1.5)", "8"},
        {"strlen(split(\"abcdefghijkl\"))", "2"},  // an array of 12 as its count
        {"strcmp(\"abc\", \"abd\")", "-1"},
        {"strcmp(\"b\", \"a\")", "1"},
        {"strcmp(\"ab\", \"abc\")", "-1"},
        {"strcmp(\"\xC3\", \"e\")", "1"},  // bytes compare unsigned
        {"stricmp(\"ABC\", \"abc\")", "0"},
        {"stricmp(\"[\", \"a\")", "-1"},  // letters fold to lower case, other bytes stay
        {"strcmp(\"[\", \"A\")", "1"},
        {"strncmp(\"abcX\", \"abcY\", 3)", "0"},
        {"strncmp(\"abcX\", \"abcY\", 4)", "-1"},
        {"strncmp(\"abcX\", \"abcY\", -1)", "-1"},
        {"strncmp(\"a\", \"b\", 0)", "0"},
        {"strnicmp(\"ABCx\", \"abcY\", 3)", "0"},
        {"strnicmp(\"ABCx\", \"abcY\", 4)", "-1"},
        {"strstr(\"hello\", \"l\")", "2"},
        {"strrstr(\"hello\", \"l\")", "3"},
        {"strstr(\"hello\", \"\")", "-1"},
        {"strrstr(\"hello\", \"\")", "-1"},
        {"strstr(\"\", \"a\")", "-1"},
        {"strstr(\"ab\", \"abc\")", "-1"},
        {"strstr(12345, 34)", "2"},
    });
}

TEST_F(StringBuiltins, ComparisonsStopAtTheFirstNulByte)
{
    // No literal holds a NUL, so the handler is called with the texts directly.
    sScriptInterpreter interpreter;
    // Both ids must give the same answer for the same two texts.
    for (std::int32_t id : {-5378, -5379}) {
        sScriptArray arguments;
        // Slot 0 is filled first because the handler's arguments start at slot 1. The count passed
        // below is 2 and leaves this slot out.
        arguments.push();
        // The explicit length of 5 keeps the bytes after the NUL; built from the bare literal, the
        // view would end at "ab" and the test would prove nothing. A comparison of all five bytes
        // with "ab" would not give 0.
        arguments.push().setText(std::string_view("ab\0cd", 5));
        arguments.push().setText("ab");
        sScriptValue result;
        ASSERT_EQ(callCoreBuiltin(interpreter, id, arguments, 2, result), rvOK);
        EXPECT_EQ(result.asInt(), 0) << id;
    }
}

TEST_F(StringBuiltins, CaseTrimmingAndQuotes)
{
    // Case conversion changes ASCII letters and leaves bytes such as 0xE9 alone. trimquotes needs
    // the same quote at both ends, yet a lone double quote stays while a lone single quote goes.
    // addquotes acts on a text with a space that is not quoted yet, so quoting twice adds nothing.
    expectEchoes({
        {"strtoupper(\"abc-xyz\xE9\")", "ABC-XYZ\xE9"},
        {"strtolower(\"ABC-XYZ\xC9\")", "abc-xyz\xC9"},
        {"strtoupper(1.5)", "1.500000"},
        {"trim(\"\\tab c\\r\\n\")", "ab c"},
        {"ltrim(\" \\ta \")", "a "},
        {"rtrim(\" a \\r\\n\")", " a"},
        {"trim(\" \\r\\n\\t\")", ""},
        {"trimquotes(\"\\\"\\\"\")", ""},
        {"trimquotes(\"\\\"\")", "\""},
        {"trimquotes(\"'\")", ""},  // one single quote is both ends
        {"trimquotes(\"'ab'\")", "ab"},
        {"trimquotes(\"\\\"ab'\")", "\"ab'"},
        {"trimquotes(\"\\\"\\\"a\\\"\\\"\")", "\"a\""},  // one pair only
        {"addquotes(\"a b\")", "\"a b\""},
        {"addquotes(\"ab\")", "ab"},
        {"addquotes(\"\\\"a b\\\"\")", "\"a b\""},
        {"addquotes(\"\")", ""},
    });
}

TEST_F(StringBuiltins, CuttingClampsEveryStartAndLength)
{
    // A negative start counts as 0 and does not count from the end: substr("hello", -3, 2) gives
    // "he". A negative length means the rest of the text for substr and the whole text for
    // leftstr, but nothing for rightstr. The rows with 2147483647 guard the arithmetic: start 1
    // plus that length is beyond 32 bits, so an unguarded sum could wrap to a negative end.
    expectEchoes({
        {"substr(\"hello\", -3, 2)", "he"},
        {"substr(\"hello\", 5, 1)", ""},
        {"substr(\"hello\", 1, -1)", "ello"},
        {"substr(\"hello\", 2, 0)", ""},
        {"substr(\"hello\", 1, 2147483647)", "ello"},
        {"substr(\"hello\", 2147483647, 2147483647)", ""},
        {"substr(\"hello\", -2147483648, 2)", "he"},
        {"leftstr(\"hello\", 10)", "hello"},
        {"leftstr(\"hello\", 2)", "he"},
        {"leftstr(\"hello\", 0)", ""},
        {"leftstr(\"hello\", -1)", "hello"},
        {"rightstr(\"hello\", 2)", "lo"},
        {"rightstr(\"hello\", 10)", "hello"},
        {"rightstr(\"hello\", 0)", ""},
        {"rightstr(\"hello\", -1)", ""},
        {"rightstr(\"hello\", 2147483647)", "hello"},
        {"rightstr(\"hello\", -2147483648)", ""},
        // A text of more digits than 32 bits hold reads saturated; an integer
        // literal wraps (4294967298 is 2).
        {"leftstr(\"hello\", \"99999999999\")", "hello"},
        {"substr(\"hello\", \"-99999999999\", 2)", "he"},
        {"rightstr(\"hello\", \"99999999999\")", "hello"},
        {"leftstr(\"hello\", 4294967298)", "he"},
        {"substr(12345, 1, 2)", "23"},
    });
}

TEST_F(StringBuiltins, CountErrorsNameTheSharedLabels)
{
    // Related builtins report one label, but the expected count still follows the name called:
    // strcmp and stricmp want 2 arguments, strncmp and strnicmp want 3, all under "stringcompare".
    expectCountErrors({
        {"strlen()", "strlen", 1, 0},
        {"strcmp(\"a\")", "stringcompare", 2, 1},
        {"strcmp(\"a\", \"b\", 3)", "stringcompare", 2, 3},
        {"stricmp(\"a\", \"b\", 3)", "stringcompare", 2, 3},
        {"strncmp(\"a\", \"b\")", "stringcompare", 3, 2},
        {"strnicmp(\"a\", \"b\", 1, 2)", "stringcompare", 3, 4},
        {"strstr(\"a\")", "strstr", 2, 1},
        {"strrstr(\"a\", \"b\", \"c\")", "strrstr", 2, 3},
        {"strtoupper()", "strcase", 1, 0},
        {"strtolower(\"a\", \"b\")", "strcase", 1, 2},
        {"trim()", "strtrim", 1, 0},
        {"ltrim(\"a\", \"b\")", "strtrim", 1, 2},
        {"rtrim()", "strtrim", 1, 0},
        {"trimquotes()", "trimquotes", 1, 0},
        {"addquotes(\"a\", \"b\")", "addquotes", 1, 2},
        {"substr(\"a\", 1)", "substr", 3, 2},
        {"leftstr(\"a\")", "leftright", 2, 1},
        {"rightstr(\"a\", 1, 2)", "leftright", 2, 3},
    });
}
