/*
 * Checks the CGI exchange with shell scripts: the variables and body a program receives, and the
 * answer made from what it prints. For input, echo.sh prints its variables and body, which
 * cgiVariables turns back into a map. For output, small scripts are written for each case and
 * requested. curl sends the ordinary requests; a raw client is used where the split into packets
 * matters.
 */
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using CgiTest = ServerTest;

// The NAME=value lines of echo.sh; the body is what follows "body=".
std::map<std::string, std::string> cgiVariables(const std::string& output)
{
    // Everything before the first "body=" is read as variables, so no variable may contain that
    // text. Lines are cut at their first '=', which keeps the later ones in a value such as
    // name=visitor&x=%41.
    std::map<std::string, std::string> vars;
    std::size_t bodyAt = output.find("body=");
    std::istringstream lines(output.substr(0, bodyAt));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // "(none)" tells output without a body line from an empty body; 5 is the length of "body=".
    vars["body"] = bodyAt == std::string::npos ? "(none)" : output.substr(bodyAt + 5);
    return vars;
}

// Repeats A to Z, so index 26 is 'A' again. A lost or doubled piece shifts the pattern unless its
// size is a multiple of 26.
std::string letters(std::size_t size)
{
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    return text;
}

TEST_F(CgiTest, GetWithQueryGetsTheCgiEnvironment)
{
    ASSERT_TRUE(startStandard());
    CurlReply reply = curlSite(kWwwHost, "/cgi-bin/echo.sh?name=visitor&x=%41");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "text/plain");
    EXPECT_EQ(reply.header("Cache-Control"), "no-cache");
    auto vars = cgiVariables(reply.body);
    EXPECT_EQ(vars["REQUEST_METHOD"], "GET");
    // The query arrives undecoded: %41 must not have become 'A'.
    EXPECT_EQ(vars["QUERY_STRING"], "name=visitor&x=%41");
    // A request without a body must not be given a length, not even 0.
    EXPECT_EQ(vars["CONTENT_LENGTH"], "unset");
    EXPECT_EQ(vars["GATEWAY_INTERFACE"], "CGI/1.1");
    EXPECT_EQ(vars["SERVER_NAME"], kWwwHost);
    EXPECT_EQ(vars["SERVER_PORT"], std::to_string(server.port()));
    // The script runs through a shell, so SCRIPT_NAME names the interpreter and PATH_INFO carries
    // the URL path of the script.
    EXPECT_EQ(vars["SCRIPT_NAME"], "/bin/sh");
    EXPECT_EQ(vars["PATH_INFO"], "/cgi-bin/echo.sh");
    EXPECT_EQ(vars["body"], "");
}

// Sends bodies as a plain form, after a 100 answer and in chunks. The program must see the same
// thing each time: the full body and its decoded length, which is 3000 for the chunked upload
// although that request states no total.
TEST_F(CgiTest, PostBodiesReachTheProgramWhole)
{
    ASSERT_TRUE(startStandard());
    const std::string big = letters(3000);
    server.writeFile("upload.txt", big);
    const std::string upload = "@" + server.root() + "/upload.txt";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string body;
        std::string contentType;
        std::vector<int> interim;
    };
    const std::vector<Case> cases = {
        {"form", {"-d", "name=visitor&message=hello+there"}, "name=visitor&message=hello+there",
         "application/x-www-form-urlencoded", {}},
        // Answered 100 at once: curl does not sit out its wait before the body.
        {"Expect: 100-continue",
         {"-H", "Expect: 100-continue", "-H", "Content-Type: text/plain", "--data-binary", upload},
         big, "text/plain", {100}},
        {"chunked",
         {"-H", "Transfer-Encoding: chunked", "-H", "Content-Type: text/plain", "--data-binary", upload},
         big, "text/plain", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurlReply reply = curlSite(kWwwHost, "/cgi-bin/echo.sh", c.args);
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Compares the whole list, so a 100 that nobody asked for fails as well as one that is
        // missing.
        EXPECT_EQ(reply.interimStatuses, c.interim);
        auto vars = cgiVariables(reply.body);
        EXPECT_EQ(vars["REQUEST_METHOD"], "POST");
        EXPECT_EQ(vars["CONTENT_TYPE"], c.contentType);
        EXPECT_EQ(vars["CONTENT_LENGTH"], std::to_string(c.body.size()));
        EXPECT_EQ(vars["body"], c.body);
    }
}

TEST_F(CgiTest, ChunkedBodyInSeveralPacketsIsDecoded)
{
    ASSERT_TRUE(startStandard());
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send(httpRequest("POST", "/cgi-bin/echo.sh", wwwHost(),
                                        "Transfer-Encoding: chunked\r\nContent-Type: text/plain\r\n")));
    // The chunk sizes 5 and 6 add up to the 11 expected below. The extension ";note=x" belongs to
    // the size line and must not appear in the body.
    ASSERT_TRUE(client.send("5\r\nhello\r\n"));
    // The pause makes it likely that the server reads the first chunk alone and has to resume
    // decoding with the second packet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.send("6;note=x\r\n world\r\n0\r\n\r\n"));
    HttpReply reply;
    ASSERT_TRUE(client.readReply(reply));
    ASSERT_EQ(reply.status, 200);
    auto vars = cgiVariables(reply.body);
    EXPECT_EQ(vars["CONTENT_LENGTH"], "11");
    EXPECT_EQ(vars["body"], "hello world");
}

TEST_F(CgiTest, ProgramOutputHeadSetsTheAnswer)
{
    ASSERT_TRUE(startStandard());
    struct Case {
        std::string script;
        int status;
        std::string header;
        std::string value;
    };
    // The doubled backslashes leave \n for the shell's printf to expand. The last two cases, a
    // head without a content type and no output at all, both give 500; their empty header name
    // skips the header check.
    const std::vector<Case> cases = {
        {"printf 'Location: /page.html\\n\\n'", 302, "Location", "/page.html"},
        {"printf 'Status: 404 Not Found\\nContent-Type: text/plain\\n\\ngone'", 404, "Content-Type", "text/plain"},
        {"printf 'Content-Type: text/plain\\nSet-Cookie: a=1\\n\\nok'", 200, "Set-Cookie", "a=1"},
        {"printf 'X-Only: header\\n\\nno type'", 500, "", ""},
        {"exit 0", 500, "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string name = "cgi-bin/out" + std::to_string(n++) + ".sh";
        server.writeFile(name, "#!/bin/sh\n" + c.script + "\n", 0755);
        CurlReply reply = curlSite(kWwwHost, "/" + name);
        EXPECT_EQ(reply.status, c.status);
        if (!c.header.empty()) {
            EXPECT_EQ(reply.header(c.header), c.value);
        }
    }
}

TEST_F(CgiTest, AProgramPastItsTimeLimitGets504AndIsEnded)
{
    ASSERT_TRUE(startStandard("CGITimeOut 1\n"));
    // The script creates this file after 3 s, so its presence later would mean the script outlived
    // its limit.
    const std::string marker = server.root() + "/still-running";
    server.writeFile("cgi-bin/slow.sh", "#!/bin/sh\nsleep 3\ntouch '" + marker + "'\nprintf 'Content-Type: text/plain\\n\\nlate'\n",
                     0755);
    auto begin = std::chrono::steady_clock::now();
    CurlReply reply = curlSite(kWwwHost, "/cgi-bin/slow.sh");
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(reply.status, 504);
    // Less than the script's own 3 s sleep, so the 504 was not held back until the script ended.
    EXPECT_LT(took, std::chrono::milliseconds(2900));
    // Waits until 3.3 s after the request began, past the moment the file would appear. If the
    // answer took 1.1 s, the sleep is 2.2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000) - took + std::chrono::milliseconds(300));
    EXPECT_FALSE(server.exists("still-running"));
}

}  // namespace
