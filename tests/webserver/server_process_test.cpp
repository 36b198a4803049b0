#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <vector>

#include "foundation/status_block.h"
#include "tests/webserver/server_process_fixture.h"

namespace {

using namespace std::chrono_literals;

const std::string kUsage =
    "\nLWWServ\nOptions:\n    -i Install as a service\n    -u Uninstall service\n"
    "    -c Run as a console application\n    -s Run as a service\n    -f Configuration file\n"
    "    -v version and build date\n    -h Display this message\n";

class ServerProcessTest : public ServerRootFixture {};

TEST_F(ServerProcessTest, InformationOptionsPrintTheirTextsAndExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        std::string output;  // exact, unless prefix is set
        bool prefix;
        int exitCode;
    };
    const Case cases[] = {
        {{"-v"}, "LWWServ version 1.0.2 Compiled on ", true, 0},
        {{"-h"}, kUsage, false, 0},
        {{"-?"}, kUsage, false, 0},
        {{"-help"}, kUsage, false, 0},
        {{"-v", "-h"}, kUsage, false, 0},  // usage wins over the version
        {{"-t"}, "", false, 0},
        {{"-x"}, "Operation Failure\n", false, 1},
        {{"-x", "-c"}, "Operation Failure\n", false, 1},  // "x" goes before the console
        // Unknown options and a '/' word (a path, not an option) leave the
        // service mode, which the dispatcher refuses at once outside the manager.
        {{"-C", "-help2", "--c", "-install"}, "", false, 0},
        {{"/c"}, "", false, 0},
        {{"-c", "-s"}, "", false, 0},  // "s" goes before the console
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ServerProcess program;
        ASSERT_TRUE(program.start(c.args, root / "out.txt"));
        EXPECT_EQ(program.waitExit(10s), c.exitCode);
        if (c.prefix)
            EXPECT_EQ(program.output().rfind(c.output, 0), 0u) << program.output();
        else
            EXPECT_EQ(program.output(), c.output);
    }
}

TEST_F(ServerProcessTest, ConfigurationErrorFailsTheStart)
{
    struct Case {
        const char* what;
        std::string file;
        std::string content;  // written unless empty
        std::string cause;    // on standard error, before "Operation Failure"
    };
    const std::string bad = root / "conf/bad.conf";
    const Case cases[] = {
        {"missing file", root / "conf/none.conf", "",
         "Config file: " + (root / "conf/none.conf") + ": Could not open configuration file\n"},
        {"no settings", bad, "# nothing but a comment\n",
         "Config file: " + bad + ": line: 1 - No settings found in configuration file\n"},
        {"stray context end", bad, "ServerRoot " + root.text() + "\n</WEBSITE>\n",
         "Config file: " + bad + ": line: 2 - Unexpected end of context found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.content.empty())
            root.writeFile("conf/bad.conf", c.content);
        ServerProcess server;
        ASSERT_TRUE(server.start({"-c", "-f", c.file}, root / "out.txt"));
        EXPECT_EQ(server.waitExit(10s), 1);
        EXPECT_EQ(server.output(), c.cause + "Operation Failure\n");
        EXPECT_EQ(countOf(log(), "Service started"), 0u);
    }
    // A failure before the sockets start leaves the status block alone, and the
    // first pass has no log yet.
    EXPECT_FALSE(std::filesystem::exists(root / "logs/system.log"));
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);
    EXPECT_TRUE(block.isCreator());
}

TEST_F(ServerProcessTest, ConsoleSignalsStopTheServer)
{
    for (int signal : {SIGTERM, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(root / "logs/system.log");
        ServerProcess server;
        startConsole(server);
        int code = -1;
        ASSERT_TRUE(repeatUntil([&] { server.signal(signal); }, [&] { return (code = server.waitExit(0ms)) != -1; }));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(server.output(), "");
        EXPECT_EQ(countOf(log(), "Service stopped"), 1u) << log();
    }
}

TEST_F(ServerProcessTest, InterruptPausesAndResumesInTurn)
{
    ServerProcess server;
    startConsole(server);
    ASSERT_TRUE(repeatUntil([&] { server.signal(SIGINT); }, [&] { return countOf(log(), "Service Paused {NOTICE}") == 1; }))
        << log();
    server.signal(SIGINT);
    EXPECT_TRUE(logShows("Service Restart {NOTICE}")) << log();
    server.signal(SIGINT);
    EXPECT_TRUE(logShows("Service Paused", 2)) << log();
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(10s), 0);
    EXPECT_EQ(countOf(log(), "Service Restart"), 1u);
}

// What the tray monitor does: writes a request into the status block and signals its event.
void sendRequest(sXPStatusBlock& block, eserverrequest request)
{
    ASSERT_EQ(block.read(false), rvOK);
    block.setRequest(request);
    ASSERT_EQ(block.write(true), rvOK);
}

bool requestTaken(sXPStatusBlock& block)
{
    return eventually([&] { return block.read(false) == rvOK && block.request() == srDone; });
}

TEST_F(ServerProcessTest, StatusBlockRequestsFromAnotherProcess)
{
    ServerProcess server;
    startConsole(server);
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);
    EXPECT_FALSE(block.isCreator());
    ASSERT_EQ(block.read(false), rvOK);
    EXPECT_EQ(block.state(), ssRunning);

    // A request the server does not act on is marked taken and nothing else happens.
    sendRequest(block, static_cast<eserverrequest>(5));
    EXPECT_TRUE(requestTaken(block));
    EXPECT_EQ(server.waitExit(200ms), -1);

    // A restart reads the configuration afresh: the new pass logs to the new name.
    writeConfig("LogName second.log\n");
    sendRequest(block, srRestart);
    EXPECT_TRUE(requestTaken(block));
    EXPECT_TRUE(logShows("Service started", 1, "second.log")) << log();
    EXPECT_EQ(countOf(log(), "Service stopped"), 1u);
    ASSERT_TRUE(eventually([&] { return block.read(false) == rvOK && block.state() == ssRunning; }));

    // The new pass has a monitor thread of its own that takes the stop.
    sendRequest(block, srStop);
    EXPECT_TRUE(requestTaken(block));
    EXPECT_EQ(server.waitExit(10s), 0);
    EXPECT_EQ(countOf(log("second.log"), "Service stopped"), 1u);
    ASSERT_EQ(block.read(false), rvOK);
    EXPECT_EQ(block.state(), ssStopped);
}

// A loopback port that another program listens on for as long as this lives.
class BusyPort {
public:
    BusyPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(ServerProcessTest, EndpointThatCannotListen)
{
    BusyPort busy;
    ASSERT_NE(busy.port(), 0);
    const std::string port = std::to_string(busy.port());
    const std::string errorLine = "Error initialising HTTP server socket 127.0.0.1:" + port + " {ERROR}";
    // Held here, so the block outlives a server that fails.
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);

    // Another site's endpoint is forgiven: the server runs without it.
    writeConfig("<WEBSITE Other>\nBindAddress 127.0.0.1\nServerPort " + port + "\nDocumentRoot htdocs\n</WEBSITE>\n");
    {
        ServerProcess server;
        startConsole(server);
        EXPECT_NE(log().find(errorLine), std::string::npos) << log();
        ASSERT_TRUE(repeatUntil([&] { server.signal(SIGTERM); }, [&] { return server.waitExit(0ms) == 0; }));
    }

    // The Admin site's endpoint fails the start.
    std::filesystem::remove(root / "logs/system.log");
    writeConfig("<WEBSITE Admin>\nBindAddress 127.0.0.1\nServerPort " + port + "\nDocumentRoot htdocs\n</WEBSITE>\n");
    ServerProcess server;
    ASSERT_TRUE(server.start({"-c", "-f", configPath()}, root / "out.txt"));
    EXPECT_EQ(server.waitExit(10s), 1);
    EXPECT_EQ(server.output(), "Error initialising HTTP server socket 127.0.0.1:" + port +
                                   ": Address already in use\nCannot initialise Admin site\nOperation Failure\n");
    const std::string text = log();
    EXPECT_NE(text.find(errorLine), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot initialise Admin site {CRITICAL}"), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "Service started"), 0u);
    ASSERT_EQ(block.read(false), rvOK);
    EXPECT_EQ(block.state(), ssError);
}

TEST_F(ServerProcessTest, RestartWithABrokenConfigurationEndsTheProgram)
{
    ServerProcess server;
    startConsole(server);
    root.writeFile("conf/lwws.conf", "ServerRoot " + root.text() + "\n</WEBSITE>\n");
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);
    sendRequest(block, srRestart);
    EXPECT_EQ(server.waitExit(10s), 1);
    // A later pass tells its cause on the console as well.
    EXPECT_EQ(server.output(),
              "Config file: " + configPath() + ": line: 2 - Unexpected end of context found\nOperation Failure\n");
    // From the second pass on the log has its target, so the cause is there.
    const std::string text = log();
    EXPECT_NE(text.find("Config file {CRITICAL}"), std::string::npos) << text;
    EXPECT_NE(text.find("<" + configPath() + ": line: 2 - "), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "Service started"), 1u);
}

}  // namespace
