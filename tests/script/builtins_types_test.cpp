/*
 * Checks the builtins that report a value's type, convert between types and validate texts. Most
 * tests evaluate one expression and compare both the type number and the text form of its value,
 * so an integer 0 is not mistaken for a text "0". Whole scripts are run where variables or script
 * functions matter, and the handler is called directly where the answer depends on which
 * interpreter it is given.
 */
#include "foundation/date_time.h"
#include "script/assembler.h"
#include "script/core_builtins.h"
#include "tests/script/builtin_script_fixture.h"

namespace {

// Serves as input and as expected output, so it has to be written exactly as a date value prints
// itself.
constexpr const char* kHttpDate = "Sun, 06 Nov 1994 08:49:37 GMT";

// For example, "1:0" is the integer 0, "4:" an empty text and "6:BLANK" a date without a value.
struct ValueCase {
    std::string expression;
    std::string shown;  // type number ":" text form
};

}  // namespace

class TypeBuiltins : public BuiltinScriptTest {
protected:
    void expectValues(const std::vector<ValueCase>& cases)
    {
        for (const ValueCase& c : cases)
            EXPECT_EQ(shown(evaluate(c.expression)), c.shown) << c.expression;
    }
};

TEST_F(TypeBuiltins, TypeNumbersAndBlankValues)
{
    // type() itself returns an integer, so its rows start with 1 and the type number asked about
    // follows the colon: type("x") gives "1:4". A text is blank only when it is empty, so "0" and
    // " " are not, although the integer 0 is.
    expectValues({
        {"type(1)", "1:1"},
        {"type(toflags(1))", "1:2"},
        {"type(toarray())", "1:3"},
        {"type(\"x\")", "1:4"},
        {"type(todate())", "1:6"},
        {"type(1.5)", "1:7"},
        {"type($never)", "1:0"},
        {"tonull()", "0:"},
        {"isblank($never)", "1:1"},
        {"isblank(0)", "1:1"},
        {"isblank(\"\")", "1:1"},
        {"isblank(\"0\")", "1:0"},
        {"isblank(\" \")", "1:0"},
        {"isblank(0.0)", "1:1"},
        {"isblank(toarray())", "1:1"},
        {"isblank(todate())", "1:1"},
        {"isblank(todate(\"" + std::string(kHttpDate) + "\"))", "1:0"},
    });
}

// The closing script prints "329x1": type 3, two elements, the 9 written to the copy, the copied
// "x", and the 1 still held by the source array. A shared array would end in 9.
TEST_F(TypeBuiltins, ConversionsWithAndWithoutAnArgument)
{
    // Without an argument a conversion gives the empty value of its type. A text is read up to the
    // first character that does not fit, a float loses its fraction towards zero, and 4294967301
    // is 2^32 + 5 and so wraps to 5. A scalar is not wrapped into an array: toarray(5) has no
    // elements.
    expectValues({
        {"toint()", "1:0"},
        {"toint(\"12abc\")", "1:12"},
        {"toint(-2.9)", "1:-2"},
        // A text beyond 32 bits saturates, while an integer literal wraps.
        {"toint(\"99999999999\")", "1:2147483647"},
        {"toint(\"-99999999999\")", "1:-2147483648"},
        {"toint(4294967301)", "1:5"},
        {"toflags()", "2:0"},
        {"toflags(-1)", "2:-1"},
        {"toarray()", "3:0"},
        {"toarray(5)", "3:0"},
        {"tostring()", "4:"},
        {"tostring(12)", "4:12"},
        {"tostring(1.5)", "4:1.500000"},
        {"tostring($never)", "4:"},
        {"todate()", "6:BLANK"},
        {"todate(\"" + std::string(kHttpDate) + "\")", "6:" + std::string(kHttpDate)},
        {"todate(\"no date\")", "6:BLANK"},
        {"todate(5)", "6:BLANK"},
        {"tofloat()", "7:0.000000"},
        {"tofloat(\"2.5\")", "7:2.500000"},
        {"tofloat(3)", "7:3.000000"},
    });
    // An array is copied whole.
    EXPECT_EQ(run("$a[0] = 1; $a[1] = \"x\"; $b = toarray($a); $b[0] = 9; echo(type($b), $b, $b[0], $b[1], $a[0]);"),
              "329x1");
}

TEST_F(TypeBuiltins, ToStringOfADateUsesTheScriptsDateFormat)
{
    // The local text is computed with the same date class rather than written out, so the test
    // does not depend on what that conversion gives on one machine. Joining the date to a text
    // with "." still gives the HTTP form, which the second half of the output checks.
    sXPDateTime date;
    ASSERT_EQ(date.parse(kHttpDate), rvOK);
    std::string local;
    date.toLocaleText(local, 2, true);
    EXPECT_EQ(run("$d = todate(\"" + std::string(kHttpDate) + "\"); echo(tostring($d), \"|\", $d . \"\");"),
              local + "|" + kHttpDate);
}

TEST_F(TypeBuiltins, IntegerValidationLooksAtTheType)
{
    // An integer passes by its type, but a text must consist of digits alone, so "-5" fails where
    // -5 passes. Nine digits are accepted and ten refused, which keeps accepted texts within 32
    // bits: 999999999 is below 2147483647. Zero counts as positive here.
    expectValues({
        {"isvalidint(-5)", "1:1"},
        {"isvalidint(\"-5\")", "1:0"},
        {"isvalidpositiveint(-5)", "1:0"},
        {"isvalidpositiveint(0)", "1:1"},
        {"isvalidpositiveint(-2147483648)", "1:0"},
        {"isvalidint(\"123456789\")", "1:1"},
        {"isvalidpositiveint(\"000000000\")", "1:1"},
        {"isvalidint(\"1234567890\")", "1:0"},
        {"isvalidpositiveint(\"1234567890\")", "1:0"},
        {"isvalidint(\"\")", "1:0"},
        {"isvalidint(\" 1\")", "1:0"},
        {"isvalidint(\"+1\")", "1:0"},
        {"isvalidint(3.0)", "1:0"},
        {"isvalidint(toflags(1))", "1:0"},
        {"isvalidint(tonull())", "1:0"},
        {"isvalidint(toarray())", "1:0"},
        {"isvalidint(todate())", "1:0"},
    });
}

TEST_F(TypeBuiltins, IdentifierValidation)
{
    // A leading digit is accepted. The second builtin also allows spaces, but no tabs, and needs
    // at least one other character. Numbers are judged by their text form, so 12 passes while 1.5,
    // read as "1.500000", fails on its dot.
    expectValues({
        {"isvalididentifier(\"9lives\")", "1:1"},
        {"isvalididentifier(\"_\")", "1:1"},
        {"isvalididentifier(\"a b\")", "1:0"},
        {"isvalididentifierallowws(\"a b\")", "1:1"},
        {"isvalididentifierallowws(\" a  \")", "1:1"},
        {"isvalididentifierallowws(\"   \")", "1:0"},
        {"isvalididentifierallowws(\"a\\tb\")", "1:0"},
        {"isvalididentifier(\"\")", "1:0"},
        {"isvalididentifierallowws(\"\")", "1:0"},
        {"isvalididentifier(\"a-b\")", "1:0"},
        {"isvalididentifier(\"caf\xC3\xA9\")", "1:0"},
        {"isvalididentifier(12)", "1:1"},
        {"isvalididentifier(1.5)", "1:0"},
    });
}

TEST_F(TypeBuiltins, FunctionDefinedAsksForBuiltinsOnly)
{
    // White space around the name is ignored, but upper and lower case are distinct.
    expectValues({
        {"isfuncdef(\" echo\\t\\r\\n\")", "1:1"},
        {"isfuncdef(\"Echo\")", "1:0"},
        {"isfuncdef(\"srand\")", "1:1"},
        {"isfuncdef(\"\")", "1:0"},
        {"isfuncdef(\"  \")", "1:0"},
        {"isfuncdef(\"nosuchfunction\")", "1:0"},
    });
    // The output "01" shows that mine() can be called and returns 1 while isfuncdef still answers
    // 0 for it.
    EXPECT_EQ(run("function mine() { return 1; } echo(isfuncdef(\"mine\"), mine());"), "01");
}

TEST_F(TypeBuiltins, FunctionDefinedSeesADerivedInterpretersBuiltins)
{
    class ServerLike : public sScriptInterpreter {
    public:
        ereturnvalue registerBuiltins(sScriptAssembler& assembler) override
        {
            // The base registration runs first so that the derived interpreter keeps the core
            // builtins and adds its own name to them.
            sScriptInterpreter::registerBuiltins(assembler);
            assembler.registerBuiltin(-0x2001, "serveronly");
            return rvOK;
        }
    };
    ServerLike server;
    sScriptInterpreter core;
    // The cast gives both list elements the same pointer type; without it the type of the braced
    // list could not be deduced.
    for (sScriptInterpreter* interpreter : {static_cast<sScriptInterpreter*>(&server), &core}) {
        sScriptArray arguments;
        // The name goes into slot 1, where the handler looks for its first argument.
        arguments.at(1).setText("serveronly");
        sScriptValue result;
        ASSERT_EQ(callCoreBuiltin(*interpreter, -0x1410, arguments, 1, result), rvOK);
        // The same call must give different answers: the name is known through the interpreter
        // passed in, not through a table common to all interpreters.
        EXPECT_EQ(shown(result), interpreter == &server ? "1:1" : "1:0");
    }
}

TEST_F(TypeBuiltins, IpAddressesInCanonicalFormOrEmpty)
{
    // Each part is read as decimal, so "010" becomes 10 and not the octal 8. Leading zeros are
    // dropped, but a part may have at most nine digits: "000000255" passes and one more zero makes
    // it fail. A refused address gives an empty text, still of type 4, not null.
    expectValues({
        {"validateipaddress(\"010.1.1.1\")", "4:10.1.1.1"},
        {"validateipaddress(\"1.2.3.4\")", "4:1.2.3.4"},
        {"validateipaddress(\"0.0.0.0\")", "4:0.0.0.0"},
        {"validateipaddress(\"000000255.1.1.1\")", "4:255.1.1.1"},
        {"validateipaddress(\"0000000255.1.1.1\")", "4:"},
        {"validateipaddress(\"1.2.3.256\")", "4:"},
        {"validateipaddress(\"1.2.3\")", "4:"},
        {"validateipaddress(\"1..2.3\")", "4:"},
        {"validateipaddress(\"1.2.3.4.\")", "4:"},
        {"validateipaddress(\"1.2.3. 4\")", "4:"},
        {"validateipaddress(\"1.2.3.-4\")", "4:"},
        {"validateipaddress(5)", "4:"},
    });
}

TEST_F(TypeBuiltins, CountErrorsNameTheBuiltinOrItsFamily)
{
    // The conversions also accept no argument, so their rows test only too many, and the message
    // still names 1 as the expected count. They share the label "totype"; the integer and the
    // identifier checks likewise report one label for each pair.
    expectRuns({
        {"type();", countError("type", 1, 0)},
        {"tonull(1);", countError("tonull", 0, 1)},
        {"toint(1, 2);", countError("totype", 1, 2)},
        {"toflags(1, 2);", countError("totype", 1, 2)},
        {"toarray(1, 2);", countError("totype", 1, 2)},
        {"tostring(1, 2, 3);", countError("totype", 1, 3)},
        {"todate(1, 2);", countError("totype", 1, 2)},
        {"tofloat(1, 2);", countError("totype", 1, 2)},
        {"isblank(1, 2);", countError("isblank", 1, 2)},
        {"isfuncdef();", countError("isfuncdef", 1, 0)},
        {"isvalidint();", countError("isvalidint", 1, 0)},
        {"isvalidpositiveint(1, 2);", countError("isvalidint", 1, 2)},
        {"isvalididentifier();", countError("isvalididentifier", 1, 0)},
        {"isvalididentifierallowws(1, 2);", countError("isvalididentifier", 1, 2)},
        {"validateipaddress();", countError("validateipaddress", 1, 0)},
    });
}
