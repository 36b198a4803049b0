/*
 * Tests what reaches the client when the server runs programs, serves script pages or leaves out a
 * body. Requests go two ways: curlSite gives a parsed reply, while exchange reads the raw bytes
 * until the server closes, for checks on framing that an HTTP client would hide. The Python tests
 * first find an interpreter in SetUp, then start the server with .py files mapped to it. Programs
 * are written into the server's folder after it has started and are then requested by URL.
 */
#include <signal.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"
#include "tests/foundation/process_stat.h"

namespace {

using namespace std::chrono_literals;

// One answer read from a raw socket until the server closed the connection:
// the head as sent and every byte after it.
struct WireAnswer {
    HttpReply reply;
    std::string head;
    std::string rest;
};

::testing::AssertionResult exchange(int port, const std::string& request, WireAnswer& answer)
{
    // Reading goes on until the connection closes instead of stopping at Content-Length, so
    // surplus or missing bytes show up in rest. The request must therefore lead the server to
    // close; otherwise the call fails after 10 s.
    RawHttpClient client(port);
    if (!client.send(request))
        return ::testing::AssertionFailure() << "could not send the request";
    std::string all;
    if (!client.closedByServer(all, 10s))
        return ::testing::AssertionFailure() << "the server did not close the connection";
    std::size_t headLength = 0;
    if (!parseReplyHead(all, answer.reply, headLength))
        return ::testing::AssertionFailure() << "no response head in: " << all.substr(0, 200);
    answer.head = all.substr(0, headLength);
    answer.rest = all.substr(headLength);
    return ::testing::AssertionSuccess();
}

// Every value of the header, in the order sent, joined by " | ".
std::string allValues(const HttpReply& reply, const std::string& name)
{
    // Names match without regard to case. Two Set-Cookie lines a=1 and b=2 give "a=1 | b=2", so
    // one comparison checks number, order and values; a header that is absent gives an empty
    // string.
    std::string joined;
    for (const auto& [key, value] : reply.headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            joined += (joined.empty() ? "" : " | ") + value;
    return joined;
}

using CgiProgramTest = ServerTest;

// Sends the same request as GET and as HEAD for error answers and for a program's output. The HEAD
// answer must announce the length of the GET body, yet send no byte of it.
TEST_F(CgiProgramTest, HeadAnswersKeepTheLengthOfTheBodyTheyLeaveOut)
{
    ASSERT_TRUE(startStandard());
    // The output has to be identical on each run, because the length from the GET run is compared
    // with that of a separate HEAD run.
    server.writeFile("cgi-bin/fixed.sh", "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nthe same every time\\n'\n",
                     0755);
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"/missing.html", 404},
        {"/private/secret.html", 401},
        {"/outside/x.html", 403},
        {"/cgi-bin/fixed.sh", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WireAnswer get;
        WireAnswer head;
        // exchange needs the connection to end, hence the explicit Connection: close.
        ASSERT_TRUE(exchange(server.port(), httpRequest("GET", c.path, wwwHost(), "Connection: close\r\n"), get));
        ASSERT_TRUE(exchange(server.port(), httpRequest("HEAD", c.path, wwwHost(), "Connection: close\r\n"), head));
        EXPECT_EQ(get.reply.status, c.status);
        EXPECT_EQ(head.reply.status, c.status);
        // With an empty GET body the length checks below would prove nothing about HEAD.
        ASSERT_FALSE(get.rest.empty());
        EXPECT_EQ(get.reply.header("Content-Length"), std::to_string(get.rest.size()));
        EXPECT_EQ(head.reply.header("Content-Length"), std::to_string(get.rest.size()));
        EXPECT_EQ(head.reply.header("Content-Type"), get.reply.header("Content-Type"));
        EXPECT_EQ(head.rest, "");
    }
}

TEST_F(CgiProgramTest, AScriptPageWithoutAScriptHostIs500AndTheServerGoesOn)
{
    ASSERT_TRUE(startStandard());
    server.writeFile("htdocs/www/hello.wlw", "<html><% print(\"hello\") %></html>\n");
    // The second round shows that the first failure left the server able to answer both the
    // failing page and a plain one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CurlReply page = curlSite(kWwwHost, "/hello.wlw");
        EXPECT_EQ(page.status, 500);
        EXPECT_EQ(page.body.find("print("), std::string::npos);  // the source is never shown
        CurlReply other = curlSite(kWwwHost, "/page.html");
        EXPECT_EQ(other.status, 200);
        EXPECT_EQ(other.body, "<p>www page</p>\n");
    }
    EXPECT_TRUE(server.running());
}

// The standard sites with .py files run by python3 as an Action program.
class PythonCgiTest : public ServerTest {
protected:
    void SetUp() override
    {
        // Asks python3 for its own full path, since the server's configuration names the program
        // by path. When python3 is not found, the child exits with 127 and the tests are skipped
        // instead of failed.
        ProgramOutput found = runProgram({"python3", "-c", "import sys; print(sys.executable)"});
        python = found.out.substr(0, found.out.find('\n'));
        if (found.exitCode != 0 || python.empty())
            GTEST_SKIP() << "no python3";
    }

    ::testing::AssertionResult startWithPython(const std::string& extraConfig = {})
    {
        // AddType gives .py files a type and Action ties that type to the interpreter, quoted in
        // case its path has spaces. The extra lines come first and must end with their own
        // newline, or they would run into AddType.
        return startStandard(extraConfig + "AddType text/x-python py\nAction text/x-python \"" + python +
                             "\"\nActionInterface text/x-python EXECL\n");
    }

    // Path of the interpreter, filled by SetUp; startWithPython relies on it.
    std::string python;
};

TEST_F(PythonCgiTest, ProgramsAnswerRequestsThroughTheirOutput)
{
    ASSERT_TRUE(startWithPython());
    // Answers with method|query|content type|body, where "-" stands for a missing content type. It
    // reads exactly CONTENT_LENGTH characters and so does not depend on the server closing its
    // input; a missing or empty length counts as 0.
    const std::string echo = R"(import os, sys
length = int(os.environ.get("CONTENT_LENGTH") or 0)
body = sys.stdin.read(length) if length else ""
sys.stdout.write("Content-Type: text/plain\n\n")
sys.stdout.write("%s|%s|%s|%s" % (os.environ["REQUEST_METHOD"], os.environ.get("QUERY_STRING", ""),
                                  os.environ.get("CONTENT_TYPE", "-"), body))
)";
    struct Case {
        std::string what;
        std::string program;
        std::string query;
        std::vector<std::string> args;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;  // every value, joined by " | "
        std::string body;                                          // "*": not checked
    };
    // The query is expected as sent, with %41 still encoded. A Location line alone makes a 302, a
    // Status line sets the code, and a head with neither of them nor a content type is answered
    // with 500.
    const std::vector<Case> cases = {
        {"GET with a query", echo, "?name=visitor&x=%41", {}, 200, {{"Content-Type", "text/plain"}},
         "GET|name=visitor&x=%41|-|"},
        {"POST with a form body", echo, "", {"-d", "name=visitor&message=hello+there"}, 200, {},
         "POST||application/x-www-form-urlencoded|name=visitor&message=hello+there"},
        {"a redirect", "print('Location: /page.html')\nprint()\n", "", {}, 302, {{"Location", "/page.html"}}, "*"},
        {"a status line", "print('Status: 403 Forbidden')\nprint('Content-Type: text/plain')\nprint()\nprint('no')\n",
         "", {}, 403, {{"Content-Type", "text/plain"}}, "no\n"},
        {"two cookies",
         "print('Content-Type: text/plain')\nprint('Set-Cookie: a=1; Path=/')\nprint('Set-Cookie: b=2')\nprint()\n"
         "print('ok')\n",
         "", {}, 200, {{"Set-Cookie", "a=1; Path=/ | b=2"}}, "ok\n"},
        {"no type", "print('X-Only: header')\nprint()\nprint('body')\n", "", {}, 500, {}, "*"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file name of its own for each case keeps one program from being mixed up with the one
        // before.
        const std::string name = "cgi-bin/p" + std::to_string(number++) + ".py";
        server.writeFile(name, c.program);
        CurlReply reply = curlSite(kWwwHost, "/" + name + c.query, c.args);
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, c.status) << reply.body;
        for (const auto& [header, values] : c.headers)
            EXPECT_EQ(allValues(reply, header), values) << header;
        if (c.body != "*") {
            EXPECT_EQ(reply.body, c.body);
            // None of these programs sends a length, so the value must have been worked out by the
            // server from the output.
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
        }
    }
}

// The program claims a length of 3 and a chunked encoding for a body of 56 bytes. The server must
// replace both with its own framing, and drop a header whose value holds a bare CR or a NUL while
// keeping its neighbours.
TEST_F(PythonCgiTest, TheServerFramesTheAnswerAndDropsUnsafeHeaderValues)
{
    ASSERT_TRUE(startWithPython());
    const std::string body = "the whole body, much longer than the three bytes claimed";
    // In the raw string \r, \0 and \n stay two characters each; Python turns them into the real
    // bytes when it runs the program.
    server.writeFile("cgi-bin/framing.py", R"(import sys
out = sys.stdout.buffer
out.write(b"Content-Type: text/plain\n")
out.write(b"Content-Length: 3\n")
out.write(b"Transfer-Encoding: chunked\n")
out.write(b"Connection: keep-alive\n")
out.write(b"Content-Language: en\rSet-Cookie: injected=1\n")
out.write(b"Pragma: a\0b\n")
out.write(b"Set-Cookie: kept=1\n")
out.write(b"\n")
out.write(b")" + body + R"(")
)");
    WireAnswer answer;
    ASSERT_TRUE(exchange(server.port(), httpRequest("GET", "/cgi-bin/framing.py", wwwHost()), answer));
    const HttpReply& reply = answer.reply;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(answer.rest, body);
    EXPECT_EQ(allValues(reply, "Content-Length"), std::to_string(body.size()));
    EXPECT_FALSE(reply.hasHeader("Transfer-Encoding"));
    // The server ends the connection after a program's answer and says so, once.
    EXPECT_EQ(allValues(reply, "Connection"), "close");
    EXPECT_FALSE(reply.hasHeader("Content-Language"));
    EXPECT_FALSE(reply.hasHeader("Pragma"));
    EXPECT_EQ(allValues(reply, "Set-Cookie"), "kept=1");
    // The raw head is searched as well, because a parsed header list could hide a stray byte or a
    // line split off by the CR.
    EXPECT_EQ(answer.head.find('\0'), std::string::npos);
    EXPECT_EQ(answer.head.find("injected"), std::string::npos);
    // Every CR in the head must be followed by LF. If a CR were the last byte, cr + 1 equals the
    // size, where a const or non-const string yields a NUL, so the check fails without reading out
    // of bounds.
    for (std::size_t cr = answer.head.find('\r'); cr != std::string::npos; cr = answer.head.find('\r', cr + 1))
        EXPECT_EQ(answer.head[cr + 1], '\n') << "a bare CR at " << cr;
}

// The program writes 5120 blocks of 7 digits and 1017 dots, 1024 bytes each, which makes 5 MiB. As
// each block carries its number, a lost, repeated or swapped block changes the bytes.
TEST_F(PythonCgiTest, FiveMegabytesOfOutputArriveWhole)
{
    ASSERT_TRUE(startWithPython());
    server.writeFile("cgi-bin/big.py", R"(import sys
out = sys.stdout.buffer
out.write(b"Content-Type: application/octet-stream\n\n")
for i in range(5 * 1024):
    out.write(b"%07d" % i + b"." * 1017)
)");
    std::string expected;
    expected.reserve(5u << 20);
    for (int i = 0; i < 5 * 1024; ++i) {
        // Seven digits and the closing NUL; the highest number, 5119, fits easily.
        char number[8];
        std::snprintf(number, sizeof number, "%07d", i);
        expected += number;
        expected.append(1017, '.');
    }
    WireAnswer answer;
    ASSERT_TRUE(exchange(server.port(), httpRequest("GET", "/cgi-bin/big.py", wwwHost()), answer));
    EXPECT_EQ(answer.reply.status, 200);
    EXPECT_EQ(answer.reply.header("Content-Length"), std::to_string(5u << 20));
    ASSERT_EQ(answer.rest.size(), 5u << 20);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 5 MiB.
    EXPECT_TRUE(answer.rest == expected) << "the bytes differ";
}

// With a limit of 1 s, a program that would run for 30 s must get 504, and both it and the process
// it started must be gone soon afterwards.
TEST_F(PythonCgiTest, AProgramPastItsTimeLimitIsEndedWithWhatItStarted)
{
    ASSERT_TRUE(startWithPython("CGITimeOut 1\n"));
    const std::string pids = server.root() + "/pids";
    // The pids are written under another name and then renamed, so the file read below is either
    // absent or complete, even if the program is ended midway.
    server.writeFile("cgi-bin/slow.py", R"(import os, subprocess, time
child = subprocess.Popen(["/bin/sleep", "30"])
with open(")" + pids + R"(.new", "w") as f:
    f.write("%d %d\n" % (os.getpid(), child.pid))
os.rename(")" + pids + R"(.new", ")" + pids + R"(")
time.sleep(30)
print("Content-Type: text/plain\n\nlate")
)");
    const auto begin = std::chrono::steady_clock::now();
    CurlReply reply = curlSite(kWwwHost, "/cgi-bin/slow.py");
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(reply.status, 504);
    EXPECT_EQ(reply.body.find("late"), std::string::npos);
    // The lower bound shows that the program was given its time, the upper one that the answer did
    // not wait for its 30 s sleep.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 2500ms);

    // Both stay 0 if the file is missing. The assertions then stop the test before the kill at the
    // end, where pid 0 would mean the test's own process group.
    int program = 0;
    int grandchild = 0;
    std::ifstream(pids) >> program >> grandchild;
    ASSERT_GT(program, 0);
    ASSERT_GT(grandchild, 0);
    // The processes may end slightly after the answer arrives, so they are polled for up to 2 s.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while ((!processEnded(program) || !processEnded(grandchild)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(processEnded(program));
    EXPECT_TRUE(processEnded(grandchild));
    // A test that failed must not leave them running.
    for (int pid : {program, grandchild})
        if (!processEnded(pid))
            ::kill(pid, SIGKILL);
}

}  // namespace
