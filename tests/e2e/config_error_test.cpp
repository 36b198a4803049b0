/*
 * Runs the server with faulty configurations or with a port already held, and checks what the
 * start reports: exit code, standard error, standard output, system log and status block. The
 * faulty texts are derived from the standard configuration by appending lines or replacing a
 * setting, and the expected line numbers are computed from the same text. A listener in the test
 * process occupies a port, so that the server's own bind to it fails. An Admin site without its
 * port ends the run, while another site's lost port leaves the server working.
 */
#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "foundation/status_block.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

using ConfigErrorTest = ServerTest;

// Replaces the first occurrence alone. If the wanted text is not there, the input comes back
// unchanged, so the setting named in a call must match the standard configuration to the letter.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A loopback port held by this process while the object lives.
class TakenPort {
public:
    // Binding to port 0 (the zeroed address) lets the kernel pick a free port, which getsockname
    // then reads back. If a step fails, port_ stays 0, which is why the tests assert on port()
    // first. SOCK_CLOEXEC keeps the descriptor out of the started server, so the port is held by
    // this process alone.
    TakenPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The number of the line that holds text (1 for the first line).
int lineOf(const std::string& config, const std::string& text)
{
    const std::string before = config.substr(0, config.find(text));
    return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

TEST_F(ConfigErrorTest, AStartThatFailsSaysWhyAndEndsWithOperationFailure)
{
    writeStandardSite(server);
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    const std::string takenPort = std::to_string(taken.port());
    const std::string config = server.configPath();
    auto configLine = [&](int line, const std::string& message) {
        return "Config file: " + config + ": line: " + std::to_string(line) + " - " + message + "\n";
    };
    // The name lacks its last letter, so lineOf cannot stop at a proper "</WEBSITE>" further up.
    const std::string strayClose = standardConfig() + "</WEBSIT>\n";
    // Closed again, so the embedded line is the only fault.
    const std::string embedded = standardConfig() + "<WEBSITE outer>\n<Directory inner>\n</WEBSITE>\n";
    // conf/lwws.conf is a regular file, so no directory can be made beneath it.
    const std::string noAdminRoot =
        replaced(standardConfig(), "DocumentRoot htdocs/admin", "DocumentRoot conf/lwws.conf/admin");
    struct Case {
        std::string what;
        std::string config;
        std::string configFile;  // "-f" names it, below the root
        std::string standardError;
        std::vector<std::string> logTexts;  // in the system log, once it could be opened
    };
    const std::vector<Case> cases = {
        {"a closing line without its context", strayClose, "conf/lwws.conf",
         configLine(lineOf(strayClose, "</WEBSIT>"), "Unexpected end of context found"), {}},
        {"a context inside a context", embedded, "conf/lwws.conf",
         configLine(lineOf(embedded, "<Directory inner>"), "Embedded context definitions not allowed"), {}},
        {"a folder where the file should be", standardConfig(), "conf/folder.conf",
         "Config file: " + server.root() + "/conf/folder.conf: Could not open configuration file\n", {}},
        {"no file at all", standardConfig(), "conf/missing.conf",
         "Config file: " + server.root() + "/conf/missing.conf: Could not open configuration file\n", {}},
        {"an empty file", "", "conf/lwws.conf", configLine(0, "No settings found in configuration file"), {}},
        {"no settings at all", "# only a comment\n", "conf/lwws.conf",
         configLine(1, "No settings found in configuration file"), {}},
        {"an Admin document root that cannot be made", noAdminRoot, "conf/lwws.conf",
         "Config error: Web site: Admin, document root not found: " + server.root() +
             "/conf/lwws.conf/admin\nConfig file: " + config + ": \n",
         {"Config error {CRITICAL}  <Web site: Admin, document root not found: ", "Config file {CRITICAL} "}},
        {"an Admin port another listener holds",
         replaced(standardConfig(), "ServerPort @ADMIN_PORT@", "ServerPort " + takenPort), "conf/lwws.conf",
         "Error initialising HTTP server socket 127.0.0.1:" + takenPort +
             ": Address already in use\nCannot initialise Admin site\n",
         {"Error initialising HTTP server socket 127.0.0.1:" + takenPort + " {ERROR}  <Address already in use>\r\n"}},
    };
    // Without this folder its case would merely repeat the one for a missing file, since both
    // expect the same kind of message.
    std::filesystem::create_directories(server.root() + "/conf/folder.conf");
    // The cases share one server root, so the log is removed before each run. Otherwise a text
    // from an earlier case could satisfy a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((server.root() + "/logs/system.log").c_str());
        server.setConfig(c.config);
        server.setConfigFile(c.configFile);
        EXPECT_EQ(server.runToExit(), 1);
        EXPECT_EQ(server.lastStandardError(), c.standardError);
        // Printed once the pass loop has ended, so it comes after the cause.
        EXPECT_EQ(server.lastStandardOutput(), "Operation Failure\n");
        for (const std::string& text : c.logTexts)
            EXPECT_NE(server.systemLog().find(text), std::string::npos) << text;
    }
}

TEST_F(ConfigErrorTest, AGoodStartPrintsNothingOnStandardError)
{
    // Standard error is looked at after the stop, so that the shutdown is covered as well as the
    // start.
    ASSERT_TRUE(startStandard());
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(server.lastStandardError(), "");
}

TEST_F(ConfigErrorTest, AnAdminPortInUseFailsTheStartWithStateError)
{
    writeStandardSite(server);
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    server.setConfig(replaced(standardConfig(), "ServerPort @ADMIN_PORT@", "ServerPort " + std::to_string(taken.port())));
    // Held here, the status block outlives the server and shows its last state.
    ::setenv("LWWS_RUNTIME_DIR", server.runtimeDir().c_str(), 1);
    // Opened before the run and after the variable is set, so that test and server meet in the
    // same runtime directory.
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);
    EXPECT_EQ(server.runToExit(), 1);
    const std::string log = server.systemLog();
    EXPECT_NE(log.find("Error initialising HTTP server socket 127.0.0.1:" + std::to_string(taken.port()) + " {ERROR} "),
              std::string::npos);
    EXPECT_NE(log.find("Cannot initialise Admin site {CRITICAL} "), std::string::npos);
    EXPECT_NE(server.consoleOutput().find("Operation Failure\n"), std::string::npos);
    // The server has exited by now, so this is the state it left behind.
    ASSERT_EQ(block.read(false), rvOK);
    EXPECT_EQ(block.state(), ssError);
}

TEST_F(ConfigErrorTest, AnotherSitesPortInUseLeavesTheRestRunning)
{
    writeStandardSite(server);
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    // Only the Admin port is waited for: the sites' port is the taken one.
    std::string config = standardConfig();
    config = replaced(config, "ServerPort @PORT@", "ServerPort " + std::to_string(taken.port()));
    server.setConfig(config);
    ASSERT_TRUE(server.start());
    // The log is polled because start() does not wait for the sites' port, and the failed bind may
    // be logged after it returns.
    EXPECT_TRUE(server.waitForText("logs/system.log",
                                   "Error initialising HTTP server socket 127.0.0.1:" + std::to_string(taken.port())));
    CurlReply admin = runCurl({localUrl(server.adminPort(), "/")});
    EXPECT_EQ(admin.status, 200);
    EXPECT_EQ(admin.body, "<p>admin index</p>\n");
    // Losing one site's port does not turn the exit code into a failure.
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
