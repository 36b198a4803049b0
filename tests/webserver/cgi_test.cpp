/*
 * Runs real scripts as CGI programs and compares what the client would receive, then checks the
 * environment they are given without starting any process. In the first group a request text is
 * parsed, the response is told which file, program and interface apply, runCgiProgram fills it,
 * and the result is written out and split into status line, headers and body. The second group
 * calls buildCgiEnvironment directly and looks up single variables. In both, the response must be
 * classified first, because file and program are read from it.
 */
#include "foundation/environment.h"
#include "tests/foundation/process_stat.h"
#include "tests/webserver/response_fixture.h"
#include "tests/webserver/site_handler_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

const std::string python = "/usr/bin/python3";
const std::string shell = "/bin/sh";

// Run by the interpreter as its script: prints the script's path as the interpreter
// got it, its working directory, environment and standard input.
const std::string dumpProgram = R"(import os, sys
data = sys.stdin.buffer.read()
out = sys.stdout
out.write("Content-Type: text/plain\r\n\r\n")
out.write("ARGV=" + "|".join(sys.argv) + "\n")
out.write("CWD=" + os.getcwd() + "\n")
for name in sorted(os.environ):
    out.write(name + "=" + os.environ[name] + "\n")
out.write("STDIN=" + data.decode("latin-1") + "\n")
)";

// Gives an empty text when the file cannot be opened, so callers must check for that themselves.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CgiTest : public SiteHandlerTest {
protected:
    void SetUp() override
    {
        SiteHandlerTest::SetUp();
        // Skipping in SetUp also keeps the body from running. It applies to the tests that need
        // only the shell as well, since they share this fixture.
        if (!std::filesystem::exists(python))
            GTEST_SKIP() << "no " << python;
    }

    // Runs the program for the request and gives what goes on the wire.
    sResponseWire run(const std::string& wire, const std::string& file, const std::string& action,
                      eactioninterface interface, ereturnvalue expected = rvOK)
    {
        auto request = parseRequest(wire);
        sHTTPServerResponse response;
        // Must come before the run: file, program and interface reach runCgiProgram only through
        // the response.
        classifyAs(response, file, action, interface);
        // Not a fatal assertion, since those cannot be used in a function that returns a value.
        // The answer is written even after a failed run, which lets tests look at the 500 or 504.
        EXPECT_EQ(site.runCgiProgram(*request, response), expected);
        closedAfter = response.closeAfter();
        status = statusCode(response.status());
        return writeWire(response);
    }

    // Both describe the latest run, so they must be read before the next one.
    bool closedAfter = false;
    int status = 0;
};

TEST_F(CgiTest, ProgramGetsTheRequestAsCgiVariablesAndTheFileAsOneArgument)
{
    // The requested file is one argument, whatever its name holds.
    const std::string file = writeDocument("cgi/dump me; echo $HOME.py", dumpProgram);
    const sResponseWire wire =
        run("GET /cgi/dump%20me%3B%20echo%20%24HOME.py?a=1&b=two HTTP/1.1\r\nHost: www.example.test\r\n"
            "Connection: Keep-Alive\r\nUser-Agent: UnitTest/1.0\r\n\r\n",
            file, python, actionInterfaceExecl);
    // Fatal, because the variables below can be read only from the body of a successful dump.
    ASSERT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(wire.value("Content-Type"), "text/plain");
    EXPECT_EQ(wire.value("Content-Length"), std::to_string(wire.body.size()));
    EXPECT_EQ(wire.value("Cache-Control"), "no-cache");
    // An expiry equal to the date makes the answer stale at once, in line with no-cache.
    EXPECT_EQ(wire.value("Expires"), wire.value("Date"));
    // A program's answer always ends the connection, keep-alive or not.
    EXPECT_TRUE(closedAfter);
    EXPECT_EQ(wire.value("Connection"), "close");

    auto vars = variablesOf(wire.body);
    // The dump joins its arguments with a bar, so a name split at its spaces, or a second
    // argument, would show up here. A shell would also have ended the command at the semicolon and
    // replaced $HOME.
    EXPECT_EQ(vars["ARGV"], file);
    // The working directory is that of the requested file, not of the interpreter, so scripts can
    // open their neighbours by relative name.
    EXPECT_EQ(vars["CWD"], (root.path() / "htdocs" / "cgi").string());
    EXPECT_EQ(vars["REQUEST_METHOD"], "GET");
    EXPECT_EQ(vars["QUERY_STRING"], "a=1&b=two");
    // The script variables name the program that is run, here the interpreter; the requested file
    // is in PATH_TRANSLATED.
    EXPECT_EQ(vars["SCRIPT_NAME"], python);
    EXPECT_EQ(vars["SCRIPT_FILENAME"], python);
    EXPECT_EQ(vars["PATH_TRANSLATED"], file);
    // The path is decoded and has no query, while REQUEST_URI keeps the request's own spelling,
    // query included.
    EXPECT_EQ(vars["PATH_INFO"], "/cgi/dump me; echo $HOME.py");
    EXPECT_EQ(vars["REQUEST_URI"], "/cgi/dump%20me%3B%20echo%20%24HOME.py?a=1&b=two");
    EXPECT_EQ(vars["GATEWAY_INTERFACE"], "CGI/1.1");
    EXPECT_EQ(vars["SERVER_PROTOCOL"], "HTTP/1.1");
    EXPECT_EQ(vars["REMOTE_ADDR"], "192.0.2.7");
    EXPECT_EQ(vars["HTTP_USER_AGENT"], "UnitTest/1.0");
    EXPECT_EQ(vars.count("CONTENT_LENGTH"), 0u);
    // The dump reads until end of file, so this also shows that the child's input is closed. Were
    // it left open, the program would wait until the time limit.
    EXPECT_EQ(vars["STDIN"], "");
    // The child's environment is the CGI set, not the server's own.
    std::string home;
    // The absence proves something only if the server itself has HOME.
    if (sXPProcessEnvironment::instance().get("HOME", home) == rvOK) {
        EXPECT_EQ(vars.count("HOME"), 0u);
    }
}

TEST_F(CgiTest, BodyReachesStandardInputDecoded)
{
    // Reads exactly CONTENT_LENGTH characters, so a wrong length would cut the form short or leave
    // the program waiting for more.
    const std::string file = writeDocument("cgi/form.py", R"(import os, sys, urllib.parse
length = int(os.environ.get("CONTENT_LENGTH", "0"))
form = urllib.parse.parse_qs(sys.stdin.read(length))
sys.stdout.write("Content-Type: text/plain\r\n\r\n")
sys.stdout.write("type=%s name=%s note=%s len=%d" % (os.environ.get("CONTENT_TYPE"), form["name"][0],
                 form["note"][0], length))
)");
    // Both rows carry the same 27 bytes. In the chunked one, hex c is 12 bytes for the name and f
    // is 15 for the note, 12 + 15 = 27; the chunk extension is dropped. That request has no
    // Content-Length, so the server has to work out the program's value from the joined data.
    struct Case {
        const char* label;
        std::string wire;
    } cases[] = {
        {"content length", "POST /cgi/form.py HTTP/1.1\r\nHost: h\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 27\r\n\r\n"
                           "name=Ann+Lee&note=a%26b%3Dc"},
        // The program sees the chunks' data joined, never the framing.
        {"chunked", "POST /cgi/form.py HTTP/1.1\r\nHost: h\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "c\r\nname=Ann+Lee\r\nf;ext=1\r\n&note=a%26b%3Dc\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const sResponseWire wire = run(c.wire, file, python, actionInterfaceExecl);
        EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
        // The plus sign and the %26 are decoded by parse_qs inside the program. The server passes
        // the form text on as it came, which is why len counts 27 and not the shorter decoded
        // text.
        EXPECT_EQ(wire.body, "type=application/x-www-form-urlencoded name=Ann Lee note=a&b=c len=27");
    }
}

TEST_F(CgiTest, OutputHeadBecomesTheResponse)
{
    // Without a Status line the answer is 200, or 302 if there is a Location; a Status line wins
    // even when it comes after the Location. Repeated cookies stay separate headers in their
    // order, and bare line feeds end the head as well as CR LF does.
    struct Case {
        const char* label;
        std::string output;  // what the program prints
        int status;
        std::vector<std::string> cookies;
        // The text <absent> is what the wire gives for a header that was not sent, which keeps it
        // apart from an empty one.
        std::string location;
        std::string body;
    } cases[] = {
        {"redirect", "Location: http://www.example.test/next\r\n\r\n", 302, {}, "http://www.example.test/next", ""},
        {"status line", "Status: 404 Not here\r\nContent-Type: text/plain\r\n\r\ngone", 404, {}, "<absent>", "gone"},
        {"status over location", "Location: /x\r\nStatus: 301\r\n\r\n", 301, {}, "/x", ""},
        {"two cookies", "Content-Type: text/html\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n<p>ok</p>",
         200, {"a=1; path=/", "b=2"}, "<absent>", "<p>ok</p>"},
        {"lf only", "Content-Type: text/plain\n\nbody\n", 200, {}, "<absent>", "body\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Turns the output into the inside of a Python string literal. Line ends become escapes,
        // because a real one would break the literal. Nothing else is escaped, so a row must not
        // contain a double quote or a backslash.
        std::string quoted;
        for (const char ch : c.output)
            quoted += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        const std::string file =
            writeDocument("cgi/out.py", "import sys\nsys.stdout.write(\"" + quoted + "\")\n");
        const sResponseWire wire = run("GET /cgi/out.py HTTP/1.1\r\nHost: h\r\n\r\n", file, python,
                                       actionInterfaceExecl);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(wire.values("Set-Cookie"), c.cookies);
        EXPECT_EQ(wire.value("Location"), c.location);
        EXPECT_EQ(wire.body, c.body);
        // A body of no bytes still gets a length: the redirects carry 0.
        EXPECT_EQ(wire.value("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(CgiTest, ServerOwnsTheFraming)
{
    // The program claims 999 bytes, chunking and a kept connection, then prints five bytes. The
    // backslashes are doubled so that the shell's printf, not the C++ compiler, makes the line
    // ends.
    const std::string file = writeDocument("cgi/frame.sh",
                                           "printf 'Content-Type: text/plain\\r\\nContent-Length: 999\\r\\n"
                                           "Transfer-Encoding: chunked\\r\\nConnection: keep-alive\\r\\n\\r\\n'\n"
                                           "printf 'short'\n");
    const sResponseWire wire =
        run("GET /cgi/frame.sh HTTP/1.1\r\nHost: h\r\n\r\n", file, shell, actionInterfaceExecl);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    // Comparing the whole list shows that the program's own header was replaced, not sent next to
    // the server's.
    EXPECT_EQ(wire.values("Content-Length"), std::vector<std::string>{"5"});
    EXPECT_FALSE(wire.has("Transfer-Encoding"));
    EXPECT_EQ(wire.values("Connection"), std::vector<std::string>{"close"});
    EXPECT_EQ(wire.body, "short");
}

TEST_F(CgiTest, ActionInterfaces)
{
    // EXE and no interface: the program is run alone; EXECLNH: the output is the body, as HTML.
    const std::string program = writeDocument("bin/args.sh",
                                              "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                                              "printf 'args=%s' \"$#\"\n",
                                              true);
    const std::string file = writeDocument("page.args", "ignored");
    // The script prints its argument count, which leaves out its own name: 0 when run alone, 1
    // when handed the file. With EXECLNH the head is not parsed, so the program's Content-Type
    // line ends up in the body.
    struct Case {
        eactioninterface interface;
        std::string contentType;
        std::string body;
    } cases[] = {
        {actionInterfaceExe, "text/plain", "args=0"},
        {actionInterfaceNone, "text/plain", "args=0"},
        {actionInterfaceExecl, "text/plain", "args=1"},
        {actionInterfaceExeclnh, "text/html", "Content-Type: text/plain\r\n\r\nargs=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interface);
        const sResponseWire wire = run("GET /page.args HTTP/1.1\r\nHost: h\r\n\r\n", file, program, c.interface);
        EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(wire.value("Content-Type"), c.contentType);
        EXPECT_EQ(wire.body, c.body);
    }
}

TEST_F(CgiTest, FailuresAnswer500)
{
    const std::string file = writeDocument("cgi/x.sh", "");
    // The caller gets a code for each cause while the client sees the same 500. The first two rows
    // fail before any script runs; the others start the shell and fail on what it printed, or on
    // its silence.
    struct Case {
        const char* label;
        std::string action;
        std::string script;
        ereturnvalue result;
    } cases[] = {
        {"relative action", "bin/sh", "printf 'Content-Type: text/plain\\r\\n\\r\\nx'", rvConfigError},
        {"missing program", "/nonexistent/program", "", rvOSError},
        {"no output", shell, "exit 0", rvEmpty},
        {"no content type", shell, "printf 'X-Thing: 1\\r\\n\\r\\nbody'", rvTypeUnknown},
        {"unknown status", shell, "printf 'Status: 299\\r\\nContent-Type: text/plain\\r\\n\\r\\nx'", rvTypeUnknown},
        {"no head at all", shell, "printf 'just text'", rvTypeUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the script at the same path, so file stays valid for every row.
        writeDocument("cgi/x.sh", c.script);
        run("GET /cgi/x.sh HTTP/1.1\r\nHost: h\r\n\r\n", file, c.action, actionInterfaceExecl, c.result);
        EXPECT_EQ(status, 500);
        EXPECT_TRUE(closedAfter);
    }
}

TEST_F(CgiTest, ExitCodeDoesNotMatterAndUnreadBodyDoesNotBlock)
{
    const std::string file =
        writeDocument("cgi/x.sh", "printf 'Content-Type: text/plain\\r\\n\\r\\npartial'\nexit 3\n");
    // One MiB is far more than a Linux pipe holds by default, 64 KiB, so a server that wrote the
    // whole body before reading any output would get stuck or hit a closed pipe. The script never
    // reads its input.
    const std::string body(1 << 20, 'b');
    const sResponseWire wire =
        run("POST /cgi/x.sh HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body,
            file, shell, actionInterfaceExecl);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(wire.body, "partial");
}

TEST_F(CgiTest, LargeOutputArrivesWhole)
{
    // The flush is needed because sys.stdout keeps text in a buffer of its own above
    // sys.stdout.buffer. Without it the head could come out after the data.
    const std::string file = writeDocument("cgi/big.py", R"(import sys
sys.stdout.write("Content-Type: application/octet-stream\r\n\r\n")
sys.stdout.flush()
sys.stdout.buffer.write(b"0123456789abcdef" * (5 * 1024 * 1024 // 16))
)");
    const sResponseWire wire = run("GET /cgi/big.py HTTP/1.1\r\nHost: h\r\n\r\n", file, python,
                                   actionInterfaceExecl);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    // Fatal, because the substr below throws if the body has fewer than 16 bytes: the subtraction
    // would wrap to a huge position.
    ASSERT_EQ(wire.body.size(), 5u * 1024 * 1024);
    EXPECT_EQ(wire.value("Content-Length"), std::to_string(5 * 1024 * 1024));
    EXPECT_EQ(wire.body.substr(wire.body.size() - 16), "0123456789abcdef");
    // Size, last block and character set together catch lost, cut and foreign bytes without a 5
    // MiB dump on failure.
    EXPECT_EQ(wire.body.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(CgiTest, ProgramPastTheTimeLimitIsEndedWithEverythingItStarted)
{
    const std::string pids = root / "pids";
    // The script leaves one sleep in the background and waits in another, recording the background
    // process and the shell itself. Ending only the shell would leave the background sleep alive,
    // and it holds the program's output open too.
    const std::string file = writeDocument("cgi/slow.sh", "sleep 30 &\necho $! > '" + pids +
                                                              ".child'\necho $$ > '" + pids + ".shell'\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    run("GET /cgi/slow.sh HTTP/1.1\r\nHost: h\r\n\r\n", file, shell, actionInterfaceExecl, rvTimedOut);
    // Well under the 30 seconds of the sleeps, so the answer cannot have waited for them.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(status, 504);
    for (const std::string& pid : {readFile(pids + ".shell"), readFile(pids + ".child")}) {
        ASSERT_FALSE(pid.empty());
        const std::string id = pid.substr(0, pid.find('\n'));
        // A signalled process does not vanish at once, so each gets up to three seconds, looked at
        // every 10 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!processEnded(std::stol(id)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(processEnded(std::stol(id))) << "process " << id << " still runs";
    }
}

using CgiEnvironmentTest = SiteHandlerTest;

// The variables that buildCgiEnvironment gives for one request.
struct sBuiltEnvironment {
    // Starts as something other than rvOK, so a result that was never set cannot pass.
    ereturnvalue result = rvUnknown;
    std::map<std::string, std::string> variables;
    std::string body;

    bool has(const std::string& name) const { return variables.count(name) != 0; }
    // Unlike a map's own operator, this adds nothing on a miss and works on a const object. The
    // marker keeps an unset variable apart from an empty one.
    std::string operator[](const std::string& name) const
    {
        const auto found = variables.find(name);
        return found == variables.end() ? "<unset>" : found->second;
    }
};

sBuiltEnvironment buildFor(const sHTTPWebSite& site, const std::string& wire, const sHTTPServerResponse& response,
                           bool program)
{
    auto request = parseRequest(wire);
    sXPEnvironment environment;
    sXPByteBuffer body;
    // A copy is shortened to the requested file's folder, the way a caller would pass it; the
    // response keeps its full path.
    sXPFilePath folder(response.filePath());
    folder.removeLastComponent();
    sBuiltEnvironment built;
    built.result = site.buildCgiEnvironment(*request, response, environment, body, folder, program);
    built.variables = environment.variables();
    // Copies the bytes out, since the buffer behind the view ends with this function.
    built.body.assign(body.view());
    return built;
}

TEST_F(CgiEnvironmentTest, ServerNameAndPortFollowTheHostHeaderOnlyWhenItNamesAPort)
{
    sHTTPServerResponse response;
    classifyAs(response, writeDocument("a.cgi", ""), "/usr/bin/true", actionInterfaceExe);
    // Name and port are taken together or not at all: a Host without a port leaves even the name
    // to the site's own settings, and so does a missing header.
    struct Case {
        std::string hostLine;
        std::string serverName;
        std::string serverPort;
    } cases[] = {
        {"Host: other.test:9090\r\n", "other.test", "9090"},
        {"Host: other.test\r\n", "www.example.test", "8080"},
        {"", "www.example.test", "8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostLine);
        const auto env = buildFor(site, "GET /a.cgi HTTP/1.1\r\n" + c.hostLine + "\r\n", response, true);
        ASSERT_EQ(env.result, rvOK);
        EXPECT_EQ(env["SERVER_NAME"], c.serverName);
        EXPECT_EQ(env["SERVER_PORT"], c.serverPort);
    }
}

TEST_F(CgiEnvironmentTest, GetWithoutBodyOrQuery)
{
    sHTTPServerResponse response;
    const std::string file = writeDocument("dir/a.cgi", "");
    classifyAs(response, file, "/usr/bin/true", actionInterfaceExe);
    const auto env = buildFor(site, "GET /dir/a.cgi HTTP/1.0\r\nContent-Type: text/plain\r\n\r\n", response, true);
    ASSERT_EQ(env.result, rvOK);
    ASSERT_TRUE(env.has("QUERY_STRING"));
    EXPECT_EQ(env["QUERY_STRING"], "");
    EXPECT_FALSE(env.has("CONTENT_LENGTH"));
    // The request did send a Content-Type, but without a body there is nothing for it to describe,
    // so it is left out along with the length.
    EXPECT_FALSE(env.has("CONTENT_TYPE"));
    EXPECT_EQ(env.body, "");
    EXPECT_EQ(env["SERVER_PROTOCOL"], "HTTP/1.0");
    EXPECT_EQ(env["SERVER_SOFTWARE"], site.serverHeader());
    EXPECT_EQ(env["SERVER_ADMIN"], "webmaster@example.test");
    EXPECT_EQ(env["SERVER_ADDR"], "127.0.0.1");
    EXPECT_EQ(env["REMOTE_PORT"], "40123");
    EXPECT_EQ(env["DOCUMENT_ROOT"], site.documentRoot().text());
    EXPECT_EQ(env["SCRIPT_PATH"], (root.path() / "htdocs" / "dir").string());
    EXPECT_EQ(env["REDIRECT_STATUS"], "200");
    EXPECT_EQ(env["REDIRECT_URL"], "/dir/a.cgi");
}

TEST_F(CgiEnvironmentTest, RequestHeadersCannotSetServerVariables)
{
    sHTTPServerResponse response;
    const std::string file = writeDocument("a.cgi", "");
    classifyAs(response, file, "/usr/bin/true", actionInterfaceExe);
    // Each of these names turns into a CGI variable once upper-cased with underscores, as
    // Remote-Addr becomes REMOTE_ADDR. The shared value makes a leak easy to spot.
    const auto env = buildFor(site,
                              "GET /a.cgi HTTP/1.1\r\nHost: h\r\nRemote-Addr: evil\r\nRemote-User: evil\r\n"
                              "Auth-Type: evil\r\nScript-Filename: evil\r\nPath-Translated: evil\r\nPath: evil\r\n"
                              "Proxy: evil\r\nServer-Software: evil\r\nGateway-Interface: evil\r\n"
                              "Content-Length: 0\r\nContent-Type: evil\r\nAccept: text/*\r\nCookie: s=1\r\n\r\n",
                              response, true);
    ASSERT_EQ(env.result, rvOK);
    // Looks at values rather than names, so a header passed on under an HTTP_ name would be caught
    // as well.
    for (const auto& [name, value] : env.variables)
        EXPECT_NE(value, "evil") << name;
    EXPECT_EQ(env["REMOTE_ADDR"], "192.0.2.7");
    EXPECT_EQ(env["PATH_TRANSLATED"], file);
    EXPECT_EQ(env["SCRIPT_FILENAME"], "/usr/bin/true");
    // Ordinary headers still arrive, so the test would notice a filter that drops everything.
    EXPECT_EQ(env["HTTP_ACCEPT"], "text/*");
    EXPECT_EQ(env["HTTP_COOKIE"], "s=1");
    // Many HTTP client libraries read HTTP_PROXY as their outgoing proxy, so a request header must
    // not be able to set it.
    EXPECT_FALSE(env.has("HTTP_PROXY"));
    EXPECT_FALSE(env.has("REMOTE_USER"));
}

TEST_F(CgiEnvironmentTest, ProgramAndScriptPageVariablesDiffer)
{
    const std::string file = writeDocument("dir/my index.cgi", "");
    sHTTPServerResponse response;
    classifyAs(response, file, "/usr/bin/true", actionInterfaceExe);
    // Set for both builds below, though only the script page gets it, as ORIG_PATH_TRANSLATED.
    response.browsedDirectory() = (root.path() / "htdocs" / "listed").string();
    const std::string wire = "GET /dir/ HTTP/1.1\r\nHost: h\r\n\r\n";

    // An index file serving a directory URL: a program is told the file's name.
    const auto program = buildFor(site, wire, response, true);
    ASSERT_EQ(program.result, rvOK);
    // The file's name is added to the requested /dir/ in URL form, so its space becomes %20. A
    // script page keeps the path as requested.
    EXPECT_EQ(program["PATH_INFO"], "/dir/my%20index.cgi");
    EXPECT_FALSE(program.has("SERVER_ROOT"));
    EXPECT_FALSE(program.has("ORIG_PATH_TRANSLATED"));
    std::string path;
    // Compared only if the server has a PATH of its own, since that is the value handed on.
    if (sXPProcessEnvironment::instance().get("PATH", path) == rvOK) {
        EXPECT_EQ(program["PATH"], path);
    }

    // Reuses the same response, so the differences come from this action and the last argument.
    // SCRIPT_NAME follows the action.
    response.action() = "wlwinternalscript";
    const auto script = buildFor(site, wire, response, false);
    ASSERT_EQ(script.result, rvOK);
    EXPECT_EQ(script["PATH_INFO"], "/dir/");
    EXPECT_EQ(script["SERVER_ROOT"], root.text() + "/");
    EXPECT_EQ(script["ORIG_PATH_TRANSLATED"], (root.path() / "htdocs" / "listed").string());
    EXPECT_EQ(script["SCRIPT_NAME"], "wlwinternalscript");
    EXPECT_FALSE(script.has("PATH"));
}

}  // namespace
