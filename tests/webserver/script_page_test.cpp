/*
 * Checks how a site passes a script page to the script host and turns the result into an HTTP
 * answer. runPage parses a request, marks the response as an internal script and calls
 * runInternalScript, which reaches the recording link through the registered pointers. The link
 * notes its arguments and returns the output and result a test has set beforehand; the site then
 * builds the response from them. Both pointers are process-wide, so SetUp registers them and
 * TearDown clears them.
 */
#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/server_module.h"
#include "tests/webserver/response_fixture.h"
#include "tests/webserver/site_handler_fixture.h"
#include "webserver/script_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Stands in for the script host module; the hand-off never calls into it.
class sFakeScriptHost : public sXPServerModule {
public:
    // The overrides only make the class instantiable; the tests use nothing but the object's
    // address.
    void setDefaults() override {}
    ereturnvalue setDirectories() override { return rvOK; }
    ereturnvalue check() override { return rvOK; }
    ereturnvalue applySettings(sXPConfigFile&, std::string&) override { return rvOK; }
    ereturnvalue start() override { return rvOK; }
    ereturnvalue checkRunning() override { return rvOK; }
    ereturnvalue runStep() override { return rvOK; }
    ereturnvalue shutdown() override { return rvOK; }
};

// Records what the web server hands over and answers as it is told.
class sRecordingScriptLink : public sHTTPScriptLink {
public:
    sXPServerModule* createScriptHost() override { return nullptr; }
    ereturnvalue setConfigEditorPath(const std::string&) override { return rvOK; }
    void destroyConfigEditor() override {}

    ereturnvalue runScriptRequest(sXPServerModule& host, const std::string& scriptPath,
                                  const std::string& scriptFolder, sXPEnvironment& environment,
                                  const std::string& extraText, sXPByteBuffer& body, sXPByteBuffer& output,
                                  sXPTimeSpanMillis timeLimit) override
    {
        ++calls;
        hostSeen = &host;
        pathSeen = scriptPath;
        folderSeen = scriptFolder;
        // Environment and body arrive by reference, so they are copied for checks made after the
        // call has returned.
        environmentSeen = environment;
        extraTextSeen = extraText;
        bodySeen.assign(body.view());
        timeLimitSeen = timeLimit.count;
        // rvUnknown stands for "do not throw". A throw comes after the recording but before any
        // output, so the call still counts.
        if (throwCode != rvUnknown)
            throw throwCode;
        output.appendString(outputToGive);
        return resultToGive;
    }

    ereturnvalue resultToGive = rvOK;
    std::string outputToGive;
    ereturnvalue throwCode = rvUnknown;

    int calls = 0;
    sXPServerModule* hostSeen = nullptr;
    std::string pathSeen;
    std::string folderSeen;
    sXPEnvironment environmentSeen;
    // The starting values of this and timeLimitSeen differ from what the hand-off passes, so an
    // empty text that was passed is not mistaken for a call that never came.
    std::string extraTextSeen = "<none>";
    std::string bodySeen;
    long long timeLimitSeen = -1;
};

class ScriptPageTest : public SiteHandlerTest {
protected:
    void SetUp() override
    {
        SiteHandlerTest::SetUp();
        // Link and host are members of the fixture, so the registered pointers must be cleared
        // before it is destroyed.
        registerScriptLink(&link);
        setActiveScriptHost(&host);
        script = writeDocument("pages/index.wlw", "print('hi');");
    }
    void TearDown() override
    {
        setActiveScriptHost(nullptr);
        registerScriptLink(nullptr);
        SiteHandlerTest::TearDown();
    }
    // Given in seconds; the link receives it as 7000 milliseconds.
    sKeyValues settingKeys() const override { return {{"CGITimeOut", "7"}}; }

    ereturnvalue runPage(const std::string& wire = "GET /pages/index.wlw HTTP/1.1\r\nHost: h\r\n"
                                                   "Connection: Keep-Alive\r\n\r\n")
    {
        auto request = parseRequest(wire);
        // A new response for each run keeps the status of one case out of the next. It is a member
        // so that tests can examine it after the call.
        response = std::make_unique<sHTTPServerResponse>();
        // Sets by hand what the site would otherwise find out about the file, so the test covers
        // the hand-off alone.
        classifyAs(*response, script, "wlwinternalscript", actionInterfaceNone);
        response->setInternalScript(true);
        return site.runInternalScript(*request, *response);
    }

    sFakeScriptHost host;
    sRecordingScriptLink link;
    std::string script;
    std::unique_ptr<sHTTPServerResponse> response;
};

TEST_F(ScriptPageTest, HandsTheRequestToTheScriptHost)
{
    link.outputToGive = "Content-type: text/html\r\nSet-Cookie: k=v\r\n\r\n<p>hi</p>";
    // The chunks of 3 and 2 bytes join to "abcde". The request has no Content-Length, so the
    // CONTENT_LENGTH of 5 checked below must come from the decoded body.
    ASSERT_EQ(runPage("POST /pages/index.wlw?x=1 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
              rvOK);
    ASSERT_EQ(link.calls, 1);
    EXPECT_EQ(link.hostSeen, &host);
    EXPECT_EQ(link.pathSeen, script);
    // The folder is passed without a closing slash, whereas SERVER_ROOT below ends with one.
    EXPECT_EQ(link.folderSeen, (root.path() / "htdocs" / "pages").string());
    EXPECT_EQ(link.extraTextSeen, "");
    EXPECT_EQ(link.timeLimitSeen, 7000);
    // The script sees the decoded body, as a program does.
    EXPECT_EQ(link.bodySeen, "abcde");

    std::string value;
    // A failed ASSERT in the lambda leaves only the lambda, so the remaining variables are still
    // checked.
    const auto expect = [&](const char* name, const std::string& expected) {
        ASSERT_EQ(link.environmentSeen.get(name, value), rvOK) << name;
        EXPECT_EQ(value, expected) << name;
    };
    expect("GATEWAY_INTERFACE", "CGI/1.1");
    expect("PATH_TRANSLATED", script);
    expect("QUERY_STRING", "x=1");
    expect("CONTENT_LENGTH", "5");
    expect("REQUEST_METHOD", "POST");
    expect("SERVER_ROOT", root.text() + "/");
    // A script page starts from the server's own environment.
    std::string path;
    // Compared only if the test process has a PATH itself.
    if (sXPProcessEnvironment::instance().get("PATH", path) == rvOK) {
        expect("PATH", path);
    }

    const sResponseWire wire = writeWire(*response);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    // The script's head lines become response headers: "Content-type" comes out in its usual
    // spelling and the cookie is passed on. Cache-Control is not in the script's output, so the
    // site adds it.
    EXPECT_EQ(wire.value("Content-Type"), "text/html");
    EXPECT_EQ(wire.value("Set-Cookie"), "k=v");
    EXPECT_EQ(wire.value("Cache-Control"), "no-cache");
    EXPECT_EQ(wire.body, "<p>hi</p>");
    // Unlike a program's answer, a script page leaves keep-alive to the status.
    EXPECT_FALSE(response->closeAfter());
}

TEST_F(ScriptPageTest, ResultsMapToStatuses)
{
    const std::string page = "Content-type: text/html\r\n\r\nok";
    // The given, output and throwCode members steer the link; result and status are what the site
    // must make of them. A rejection with output still counts as a composed page, whereas after a
    // timeout or a file error the page is discarded. Without output even rvOK ends as rvEmpty and
    // 500, and a thrown code is returned like an ordinary result.
    struct Case {
        const char* label;
        ereturnvalue given;
        std::string output;
        ereturnvalue throwCode;
        ereturnvalue result;
        int status;
    } cases[] = {
        {"composed", rvOK, page, rvUnknown, rvOK, 200},
        {"rejected with output", rvReject, page, rvUnknown, rvOK, 200},
        {"not found", rvNotFound, "", rvUnknown, rvNotFound, 404},
        {"timed out", rvTimedOut, page, rvUnknown, rvTimedOut, 504},
        {"host paused", rvAbandon, "", rvUnknown, rvAbandon, 500},
        {"empty output", rvOK, "", rvUnknown, rvEmpty, 500},
        {"rejected without output", rvReject, "", rvUnknown, rvEmpty, 500},
        {"bad head", rvOK, "no head here", rvUnknown, rvTypeUnknown, 500},
        {"other failure", rvFileError, page, rvUnknown, rvFileError, 500},
        {"thrown code", rvOK, "", rvDataError, rvDataError, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The link is shared by all rows, so each row sets all three values; a throw code left
        // over would spoil the next one.
        link.resultToGive = c.given;
        link.outputToGive = c.output;
        link.throwCode = c.throwCode;
        EXPECT_EQ(runPage(), c.result);
        // The status must be set even when the call reports a failure, because the client still
        // needs an answer.
        EXPECT_EQ(statusCode(response->status()), c.status);
    }
}

TEST_F(ScriptPageTest, WithoutAScriptHostThePageIsRefused)
{
    // Each pass takes away one of the two pointers and keeps the other, so both have to be checked
    // before the hand-off.
    for (const bool withLink : {false, true}) {
        SCOPED_TRACE(withLink ? "no script host" : "no link");
        registerScriptLink(withLink ? &link : nullptr);
        setActiveScriptHost(withLink ? nullptr : &host);
        EXPECT_EQ(runPage(), rvAbandon);
        EXPECT_EQ(statusCode(response->status()), 500);
    }
    // Counts over both passes: the second has a link registered, and even that one must not be
    // called without a host.
    EXPECT_EQ(link.calls, 0);
}

}  // namespace
