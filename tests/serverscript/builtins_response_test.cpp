/*
 * Compiles and runs small scripts that set headers, cookies, redirects and error output, then
 * checks what they left in the program object. Header lines gather there as text, one to a line,
 * in the order of the calls. A refused call ends the script with a runtime error and adds nothing
 * to that text.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "tests/serverscript/builtin_calls.h"

namespace {

using namespace std::string_literals;

// A script expression for any bytes: the script's literals cannot hold them all.
std::string raw(const std::string& bytes)
{
    sXPBase64Codec codec;
    sXPByteBuffer buffer;
    buffer.assignString(bytes);
    codec.encode(buffer);
    // The base64 alphabet has no quote or NUL, so the encoded text cannot end the script literal
    // early, and the script decodes it to the exact bytes.
    return "base64unencode(\"" + codec.text() + "\")";
}

std::string headerOf(BuiltinScript& script)
{
    return std::string(script.program.headerText().view());
}

TEST(ResponseBuiltinsTest, ScriptsShapeTheHeaderTextAndErrorOutput)
{
    BuiltinScript script;
    ASSERT_EQ(script.runSource("header(\"X-A: 1\"); header(\"X-A: 1\"); header(\"\"); header();\n"
                               "setcookieheader(\"gone\");\n"
                               "setcookieheader(\"k\", \"v\", \"Sun, 06 Nov 1994 08:49:37 GMT\", \"/p\", \"d.test\", 1);\n"
                               "setcookieheader(\"n\", \"w\", \"not a date\");\n"
                               "surpressbody(); erroroutput(\"bad\");\n"
                               "$s = systemstatus(1, 2);\n"),
              rvOK)
        << script.message;
    const std::string head = headerOf(script);
    // rfind from position 0 tests for a prefix. Repeated headers are both kept, and the empty and
    // missing ones add no line, since the cookie follows directly. A cookie with only a name is
    // written as a deletion; its expiry date is left out of the comparison.
    EXPECT_EQ(head.rfind("X-A: 1\nX-A: 1\nSet-Cookie: gone=deleted; expires=", 0), 0u) << head;
    // The attributes have their own fixed order, domain, expires, path, secure, whatever the order
    // of the arguments. The sixth argument turns on secure.
    EXPECT_NE(head.find("\nSet-Cookie: k=v; domain=d.test; expires=Sun, 06 Nov 1994 08:49:37 GMT; path=/p; secure\n"),
              std::string::npos)
        << head;
    // A date that cannot be read drops the expires attribute, but the cookie is still set.
    EXPECT_NE(head.find("\nSet-Cookie: n=w\n"), std::string::npos) << head;
    EXPECT_EQ(script.program.suppressBody(), 1);
    EXPECT_EQ(script.program.errorOutput().view(), "bad");
    const std::string status = script.show(1);
    // show() puts texts in single quotes, hence the quote at the start of this pattern and at the
    // end of the next.
    EXPECT_EQ(status.rfind("'<H2>System Status</H2>Time:", 0), 0u) << status;
    EXPECT_NE(status.find(" GMT<BR>\n'"), std::string::npos) << status;

    ASSERT_EQ(script.runSource("header(\"X: 1\"); clearheaders(); $r = redirect(\"http://h.test/a b?q\"); echo(2);"),
              rvOK);
    // clearheaders removed "X: 1", so only the redirect's line is left, with the space in the
    // address kept as written.
    EXPECT_EQ(headerOf(script), "Location: http://h.test/a b?q\n");
    // The script ends with the builtin: neither the assignment nor the echo runs.
    EXPECT_EQ(script.show(1), "null");
    EXPECT_EQ(script.output(), "");
}

// Texts that would end a header line, or add a cookie attribute, are refused
// and leave the header text as it was.
TEST(ResponseBuiltinsTest, HostileTextsNeverReachTheHead)
{
    struct Case {
        std::string call;
        const char* message;
    };
    const char* badHeader = "Invalid call to header. a header line may not contain a line break";
    const char* badCookie = "Invalid call to setcookieheader. an invalid cookie was supplied";
    const char* badRedirect = "Invalid call to redirect. an invalid redirection location was supplied";
    // The s suffix makes a std::string of the literal's full length; without it the text would
    // stop at the NUL and that case would test nothing. Line breaks and NUL are refused by all
    // three builtins. Cookies also refuse a semicolon, which would begin a new attribute, and a
    // tab, and redirect refuses the escape character. Seven cookie arguments are too many,
    // although the message speaks of a minimum.
    const Case cases[] = {
        {"header(" + raw("X: a\r\nY: b"s) + ")", badHeader},
        {"header(" + raw("X: a\nY"s) + ")", badHeader},
        {"header(" + raw("X: a\0"s) + ")", badHeader},
        {"setcookieheader(" + raw("a\r\nb"s) + ", \"v\")", badCookie},
        {"setcookieheader(\"n\", " + raw("v\0"s) + ")", badCookie},
        {"setcookieheader(\"n\", \"v; domain=evil.test\")", badCookie},
        {"setcookieheader(\"n\", " + raw("v\t"s) + ")", badCookie},
        {"setcookieheader(\"n\", \"v\", \"\", \"/p;x\")", badCookie},
        {"setcookieheader(\"n\", \"v\", \"\", \"/p\", " + raw("d\rX"s) + ")", badCookie},
        {"setcookieheader(\"\")", badCookie},
        {"setcookieheader(\"a\", \"b\", \"c\", \"d\", \"e\", 1, 2)",
         "Invalid call to setcookieheader. Expecting a minimum of 1 arguments, 7 were provided"},
        {"redirect(" + raw("http://h.test/\r\nSet-Cookie: x=1"s) + ")", badRedirect},
        {"redirect(" + raw("http://h.test/a\0"s) + ")", badRedirect},
        {"redirect(" + raw("http://h.test/a?\x1B"s) + ")", badRedirect},
        {"redirect(\"\")", "Invalid call to redirect. a redirection location was not supplied"},
        {"header(\"a\", \"b\")", "Invalid call to header. Expecting 1 arguments, 2 were provided"},
        {"clearheaders(1)", "Invalid call to clearheaders. Expecting 0 arguments, 1 were provided"},
        {"erroroutput()", "Invalid call to erroroutput. Expecting 1 arguments, 0 were provided"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        BuiltinScript script;
        // The header set first shows that a refusal neither removes earlier lines nor leaves part
        // of its own.
        ASSERT_EQ(script.runSource("header(\"X-Kept: 1\"); " + c.call + ";"), rvRuntimeError);
        EXPECT_NE(script.message.find(c.message), std::string::npos) << script.message;
        EXPECT_EQ(headerOf(script), "X-Kept: 1\n");
        EXPECT_EQ(script.program.suppressBody(), 0);
    }
}

TEST(ResponseBuiltinsTest, ARelativeRedirectWithoutARequestChangesNothing)
{
    BuiltinScript script;
    // A relative address needs a request to be resolved against. With none, redirect answers 0 and
    // the script goes on to the echo, whereas a successful redirect ends it.
    ASSERT_EQ(script.runSource("header(\"X: 1\"); $r = redirect(\"next.wlw\"); echo(\"on\");"), rvOK);
    EXPECT_EQ(script.show(1), "0");
    EXPECT_EQ(headerOf(script), "X: 1\n");
    EXPECT_EQ(script.output(), "on");
}

}  // namespace
