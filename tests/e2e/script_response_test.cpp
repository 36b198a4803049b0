#include <string>
#include <vector>

#include "tests/e2e/script_page_fixture.h"

namespace {

using ScriptResponseTest = ScriptPageTest;

int headerCount(const CurlReply& reply, const std::string& name)
{
    int count = 0;
    for (const auto& [key, value] : reply.headers)
        count += key == name ? 1 : 0;
    return count;
}

TEST_F(ScriptResponseTest, PagesAddHeadersAndCookiesAndShapeTheBody)
{
    // The server passes only the headers it knows from a program's output.
    page("head.wlw", "<?lwl header(\"Content-Language: de\"); header(\"\"); header();\n"
                     "setcookieheader(\"k\", \"v\", \"Sun, 06 Nov 2050 08:49:37 GMT\", \"/\", \"\", 1);\n"
                     "setcookieheader(\"gone\"); ?>body");
    page("quiet.wlw", "<?lwl header(\"Pragma: quiet\"); surpressbody(); echo(\"hidden\"); ?>");
    page("error.wlw", "<?lwl echo(\"page\"); erroroutput(\"replaced\"); ?>");
    page("bare.wlw", "<?lwl clearheaders(); ?>plain");
    ASSERT_TRUE(startScripts());

    CurlReply head = get("/head.wlw");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "body");
    EXPECT_EQ(headerCount(head, "Content-Language"), 1);
    EXPECT_EQ(head.header("Content-Language"), "de");
    EXPECT_EQ(head.header("Content-Type"), "text/html");
    std::vector<std::string> cookies;
    for (const auto& [key, value] : head.headers) {
        if (key == "Set-Cookie")
            cookies.push_back(value);
    }
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0], "k=v; expires=Sun, 06 Nov 2050 08:49:37 GMT; path=/; secure");
    EXPECT_EQ(cookies[1].rfind("gone=deleted; expires=", 0), 0u) << cookies[1];

    CurlReply quiet = get("/quiet.wlw");
    EXPECT_EQ(quiet.header("Pragma"), "quiet");
    EXPECT_EQ(quiet.body, "");
    EXPECT_EQ(get("/error.wlw").body, "replaced");
    CurlReply bare = get("/bare.wlw");
    EXPECT_EQ(bare.body, "plain");
    EXPECT_EQ(bare.header("Content-Type"), "text/html");
}

TEST_F(ScriptResponseTest, RedirectsResolveAgainstTheScriptsOwnPath)
{
    const std::string before = "<?lwl header(\"Pragma: gone\"); setcookieheader(\"c\", \"1\");\nredirect(\"";
    page("sub/go.wlw", before + "../next.wlw?a=1\"); echo(\"after\"); ?>page");
    page("sub/space.wlw", before + "a%20b.wlw\"); echo(\"after\"); ?>page");
    page("abs.wlw", "<?lwl redirect(\"https://other.test/x\"); ?>");
    ASSERT_TRUE(startScripts());
    const std::string self = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::string path;
        std::vector<std::string> args;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"/sub/go.wlw", {}, self + "/next.wlw?a=1"},
        {"/sub/space.wlw", {}, self + "/sub/a%20b.wlw"},
        // SERVER_NAME comes from the Host header; the port stays the server's.
        {"/sub/go.wlw", {"-H", "Host: www.site.test"},
         "http://www.site.test:" + std::to_string(server.port()) + "/next.wlw?a=1"},
        {"/abs.wlw", {}, "https://other.test/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.location);
        CurlReply reply = get(c.path, c.args);
        EXPECT_EQ(reply.status, 302);
        EXPECT_EQ(reply.header("Location"), c.location);
        EXPECT_FALSE(reply.hasHeader("Pragma"));
        EXPECT_FALSE(reply.hasHeader("Set-Cookie"));
        EXPECT_EQ(reply.body.find("after"), std::string::npos) << reply.body;
        EXPECT_EQ(reply.body.find("page"), std::string::npos) << reply.body;
    }
}

// Line breaks from base64unencode, which page literals cannot write.
TEST_F(ScriptResponseTest, HostileTextsLeaveTheHeadIntact)
{
    // "X: a\r\nInjected: 1", "v\r\nInjected: 1", "http://h.test/\r\nInjected: 1"
    page("header.wlw", "<?lwl header(base64unencode(\"WDogYQ0KSW5qZWN0ZWQ6IDE=\")); ?>");
    page("cookie.wlw", "<?lwl setcookieheader(\"n\", base64unencode(\"dg0KSW5qZWN0ZWQ6IDE=\")); ?>");
    page("cookieattr.wlw", "<?lwl setcookieheader(\"n\", \"v; domain=evil.test\"); ?>");
    page("redirect.wlw", "<?lwl redirect(base64unencode(\"aHR0cDovL2gudGVzdC8NCkluamVjdGVkOiAx\")); ?>");
    ASSERT_TRUE(startScripts());
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"/header.wlw", "Invalid call to header. a header line may not contain a line break"},
        {"/cookie.wlw", "Invalid call to setcookieheader. an invalid cookie was supplied"},
        {"/cookieattr.wlw", "Invalid call to setcookieheader. an invalid cookie was supplied"},
        {"/redirect.wlw", "Invalid call to redirect. an invalid redirection location was supplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CurlReply reply = get(c.path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_FALSE(reply.hasHeader("Injected"));
        EXPECT_FALSE(reply.hasHeader("Set-Cookie"));
        EXPECT_FALSE(reply.hasHeader("Location"));
        EXPECT_NE(reply.body.find(c.message), std::string::npos) << reply.body;
    }
}

TEST_F(ScriptResponseTest, PagesListAndTestFilesOfTheServerRoot)
{
    page("files/b.TXT", "12345");
    page("files/a.txt", "1");
    page("files/Sub/x", "");
    const std::string listing = "$n = directorylist($dir, \"*.TXT\", $names, $sizes, $dates, $flags, 1, 0);\n"
                                "echo($n, \":\"); $i = 0;\n"
                                "while ($i < $n) { echo($names[$i], \"=\", $sizes[$i], \";\"); $i = $i + 1; }\n"
                                "echo(\"|\", filepathstatus($dir), filepathstatus($dir . \"/a.txt\"),"
                                " filesize($dir . \"/b.TXT\"), filepathstatus($dir . \"/none\")); ?>";
    page("list.wlw", "<?lwl $dir = \"" + server.root() + "/htdocs/files\";\n" + listing);
    page("none.wlw", "<?lwl $dir = \"" + server.root() + "/htdocs/none\";\n" + listing);
    ASSERT_TRUE(startScripts());
    EXPECT_EQ(get("/list.wlw").body, "2:a.txt=1;b.TXT=5;|-415-2");
    EXPECT_EQ(get("/none.wlw").body, "0:|-2-20-2");
}
}  // namespace
