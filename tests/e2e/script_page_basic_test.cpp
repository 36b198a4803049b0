#include <string>

#include "foundation/byte_buffer.h"
#include "tests/e2e/raw_http_client.h"
#include "tests/e2e/script_page_fixture.h"

namespace {

using ScriptPageBasicTest = ScriptPageTest;

// A compiled script of the given pieces around one unit that does nothing
// (a unit marker and a guard jump over an empty body), its body scrambled.
std::string compiledTwin(const std::string& before, const std::string& after)
{
    const std::string image("\x02\x01\x00\x00\x00\x03\x00\x00\x00\x00", 10);
    sXPByteBuffer body;
    body.appendString(before + after + image);
    body.setMarks(0, body.size());
    body.scramble(true);
    return "wlwCompiledScript\n1.2.0\nx\nx\n2\n" + std::to_string(before.size()) + "\n" +
           std::to_string(after.size()) + "\n" + std::to_string(image.size()) + "\n1\n1\ttwin.wlw\n\n" +
           std::string(body.view());
}

TEST_F(ScriptPageBasicTest, PagesAnswerWithTheTextAroundTheirBlocks)
{
    page("one.wlw", "<p><?lwl echo(\"one\"); ?></p>\n");
    page("two.WLW", "A<?LWL echo(\"hi\"); ?>B<?lwl echo(1 + 2); ?>C");
    page("static.html", "<p>static</p>");
    ASSERT_TRUE(startScripts());
    struct Case {
        const char* path;
        const char* body;
    };
    const Case cases[] = {{"/one.wlw", "<p>one</p>\n"}, {"/two.WLW", "AhiB3C"}, {"/static.html", "<p>static</p>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CurlReply reply = get(c.path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header("Content-Type"), "text/html");
    }
    EXPECT_EQ(get("/one.wlw").header("Cache-Control"), "no-cache");
    ASSERT_TRUE(server.waitForText("logs/request.log", "GET /one.wlw - 200", 2));
}

TEST_F(ScriptPageBasicTest, ErrorsAndMissingPagesGetTheirStatus)
{
    page("compile.wlw", "x<?lwl echo(1); ?>y\n<?lwl echo(; ?>z<?lwl echo(3); ?>w");
    page("runtime.wlw", "r<?lwl echo(lineno(1)); ?>s");
    page("plain.wlw", "no code at all");
    page("a.inc", "#include \"b.inc\"\necho(1);\n");
    page("b.inc", "#include \"a.inc\"\n");
    page("cycle.wlw", "<?lwl\n#include \"a.inc\"\n?>");
    ASSERT_TRUE(startScripts());

    CurlReply compile = get("/compile.wlw");
    EXPECT_EQ(compile.status, 200);
    EXPECT_EQ(compile.body.rfind("xy\n<b>Compilation error</b>", 0), 0u) << compile.body;
    EXPECT_NE(compile.body.find("compile.wlw</b> on line <b>2</b><br>\nzw"), std::string::npos) << compile.body;
    EXPECT_TRUE(server.waitForText(kSystemLogFile, "Compilation Error {ERROR}"));
    EXPECT_NE(server.systemLog().find("/htdocs/compile.wlw, Line 2>"), std::string::npos) << server.systemLog();

    CurlReply runtime = get("/runtime.wlw");
    EXPECT_EQ(runtime.status, 200);
    EXPECT_EQ(runtime.body.rfind("rRuntime Error: ", 0), 0u) << runtime.body;

    EXPECT_EQ(get("/missing.wlw").status, 404);
    EXPECT_EQ(get("/plain.wlw").status, 500);

    CurlReply cycle = get("/cycle.wlw");
    EXPECT_EQ(cycle.status, 200);
    EXPECT_NE(cycle.body.find("<b>Compilation error</b>"), std::string::npos) << cycle.body;
    EXPECT_EQ(get("/compile.wlw").status, 200);
    EXPECT_TRUE(server.running());
}

TEST_F(ScriptPageBasicTest, ACompiledTwinIsChosenUnlessItIsOlder)
{
    page("fresh.wlw", "source <?lwl echo(1); ?>");
    page("fresh.clw", compiledTwin("twin ", "page"));
    page("stale.clw", compiledTwin("twin ", "page"));
    page("stale.wlw", "source <?lwl echo(2); ?>");
    page("bad.clw", "wlwCompiledScript\n1\n\n\n1\n5\n0\n0\n\nab");
    ASSERT_TRUE(startScripts());
    // Same second: the twin; the source made later: the source.
    const std::string root = server.root() + "/htdocs/";
    ASSERT_EQ(std::system(("touch -r " + root + "fresh.wlw " + root + "fresh.clw").c_str()), 0);
    ASSERT_EQ(std::system(("touch -d '-1 hour' " + root + "stale.clw").c_str()), 0);
    EXPECT_EQ(get("/fresh.wlw").body, "twin page");
    EXPECT_EQ(get("/fresh.clw").body, "twin page");
    EXPECT_EQ(get("/stale.wlw").body, "source 2");
    CurlReply bad = get("/bad.clw");
    EXPECT_EQ(bad.status, 500);
}

TEST_F(ScriptPageBasicTest, QueryFormAndCookiesReachTheScript)
{
    page("vars.wlw", "<?lwl echo(envvar(\"a\"), \"|\", envvar(\"f\"), \"|\", envvar(\"c\"), \"|\", "
                     "envvar(\"REMOTE_ADDR\"), \"|\", envvar(\"SERVER_NAME\"), \"|\", envvar(\"DOCUMENT_ROOT\"), "
                     "\"|\", envvar(\"REMOTE_USER\")); ?>");
    ASSERT_TRUE(startScripts());
    CurlReply reply = get("/vars.wlw?a=1&a=2&REMOTE%7EADDR=6.6.6.6&SERVER%7ENAME=evil&REMOTE_USER=admin",
                          {"-d", "f=form&a=form", "-b", "c=cookie; DOCUMENT_ROOT=/x; HOME=/y"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "1|form|cookie|127.0.0.1|127.0.0.1|" + server.root() + "/htdocs|") << reply.body;
}

TEST_F(ScriptPageBasicTest, NothingOfOneRequestReachesTheNext)
{
    page("who.wlw", "<?lwl echo(numenvvar(), \"|\", envvar(\"HTTP_REFERER\"), \"|\", envvar(\"f\"), \"|\", "
                    "envvar(\"c\"), \"|\", envvar(\"QUERY_STRING\")); ?>");
    ASSERT_TRUE(startScripts());
    const std::string full = httpRequest("GET", "/who.wlw?f=1", "127.0.0.1",
                                         "Connection: Keep-Alive\r\nReferer: http://one/\r\nCookie: c=2\r\n");
    const std::string bare = httpRequest("GET", "/who.wlw", "127.0.0.1", "Connection: Keep-Alive\r\n");
    // The bare request on a fresh connection is the measure of the others.
    HttpReply alone;
    {
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(bare));
        ASSERT_TRUE(client.readReply(alone));
    }
    ASSERT_EQ(alone.status, 200);
    // Several rounds on one connection, so that later requests run on threads
    // and objects that served the fuller ones.
    RawHttpClient client(server.port());
    std::string fullBody;
    for (int round = 0; round < 3; ++round) {
        HttpReply first, second;
        ASSERT_TRUE(client.send(full));
        ASSERT_TRUE(client.readReply(first));
        ASSERT_TRUE(client.send(bare));
        ASSERT_TRUE(client.readReply(second));
        EXPECT_EQ(second.body, alone.body) << "round " << round;
        EXPECT_EQ(first.body.substr(first.body.find('|')), "|http://one/|1|2|f=1") << first.body;
        if (round == 0)
            fullBody = first.body;
        EXPECT_EQ(first.body, fullBody) << "round " << round;
    }
    EXPECT_EQ(alone.body.substr(alone.body.find('|')), "||||") << alone.body;
}

}  // namespace
