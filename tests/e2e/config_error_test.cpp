#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "foundation/status_block.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

using ConfigErrorTest = ServerTest;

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

TEST_F(ConfigErrorTest, AStartThatFailsEndsWithOperationFailure)
{
    writeStandardSite(server);
    struct Case {
        std::string what;
        std::string config;
        std::vector<std::string> logTexts;  // in the system log, once it could be opened
    };
    const std::vector<Case> cases = {
        {"a closing line without its context", standardConfig() + "</WEBSITE>\n", {}},
        {"a context inside a context", replaced(standardConfig(), "<Realm members>", "<WEBSITE x>\n<Realm members>"), {}},
        {"no settings at all", "# only a comment\n", {}},
        {"an Admin document root that cannot be made",
         replaced(standardConfig(), "DocumentRoot htdocs/admin", "DocumentRoot conf/lwws.conf/admin"),
         {"Config error {CRITICAL}  <Web site: Admin, document root not found: ", "Config file {CRITICAL} "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((server.root() + "/logs/system.log").c_str());
        server.setConfig(c.config);
        EXPECT_EQ(server.runToExit(), 1);
        EXPECT_NE(server.consoleOutput().find("Operation Failure\n"), std::string::npos) << server.consoleOutput();
        for (const std::string& text : c.logTexts)
            EXPECT_NE(server.systemLog().find(text), std::string::npos) << text;
    }
}

TEST_F(ConfigErrorTest, AnAdminPortInUseFailsTheStartWithStateError)
{
    writeStandardSite(server);
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    server.setConfig(replaced(standardConfig(), "ServerPort @ADMIN_PORT@", "ServerPort " + std::to_string(taken.port())));
    // Held here, the status block outlives the server and shows its last state.
    ::setenv("LWWS_RUNTIME_DIR", server.runtimeDir().c_str(), 1);
    sXPStatusBlock block;
    ASSERT_EQ(block.open(), rvOK);
    EXPECT_EQ(server.runToExit(), 1);
    const std::string log = server.systemLog();
    EXPECT_NE(log.find("Error initialising HTTP server socket 127.0.0.1:" + std::to_string(taken.port()) + " {ERROR} "),
              std::string::npos);
    EXPECT_NE(log.find("Cannot initialise Admin site {CRITICAL} "), std::string::npos);
    EXPECT_NE(server.consoleOutput().find("Operation Failure\n"), std::string::npos);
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
    EXPECT_TRUE(server.waitForText("logs/system.log",
                                   "Error initialising HTTP server socket 127.0.0.1:" + std::to_string(taken.port())));
    CurlReply admin = runCurl({localUrl(server.adminPort(), "/")});
    EXPECT_EQ(admin.status, 200);
    EXPECT_EQ(admin.body, "<p>admin index</p>\n");
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
