/*
 * Checks which site answers a request, given the Host header and the port the client connected to.
 * The files tell the sites apart: each index page has its own text, and page.html exists in the
 * www site alone, so a body or a 404 shows which one was chosen. RawHttpClient is used where the
 * Host lines must be sent exactly as written, malformed or doubled, and curl where a normal client
 * is enough. The last test changes the configuration so that an unknown host finds no site.
 */
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using VirtualHostTest = ServerTest;

TEST_F(VirtualHostTest, HostHeaderPortAndListenerChooseTheSite)
{
    ASSERT_TRUE(startStandard());
    const std::string port = std::to_string(server.port());
    const std::string admin = std::to_string(server.adminPort());
    struct Case {
        std::string what;
        std::string host;
        bool toAdminPort;
        int status;
        std::string body;  // empty: any body but the Admin page
    };
    // Host text and target port vary independently. On the Admin port the Admin page comes back
    // even for a Host that names www and the other port. An unknown host gets docs, although the
    // www block stands first in the configuration: the order of the names counts, not that of the
    // blocks.
    const std::vector<Case> cases = {
        {"first site by name", "www.example.test:" + port, false, 200, "<p>www index</p>\n"},
        {"second site by name", "docs.example.test:" + port, false, 200, "<p>docs index</p>\n"},
        {"names compare without case", "WWW.Example.TEST:" + port, false, 200, "<p>www index</p>\n"},
        // The sites listen on 127.0.0.1, which matches any host on their port.
        {"unknown host: the first site by name", "other.test:" + port, false, 200, "<p>docs index</p>\n"},
        {"Admin by its address", "127.0.0.1:" + admin, true, 200, "<p>admin index</p>\n"},
        {"Admin by its port", "localhost:" + admin, true, 200, "<p>admin index</p>\n"},
        {"a virtual host's name on the Admin port", "www.example.test:" + port, true, 200, "<p>admin index</p>\n"},
        {"the Admin host on the other port", "127.0.0.1:" + admin, false, 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(c.toAdminPort ? server.adminPort() : server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", "/", c.host)));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        EXPECT_EQ(reply.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body);
        } else {
            // The request names the Admin address and port but arrives on the other listener, so
            // the Admin page must not come back, whichever site answers.
            EXPECT_EQ(reply.body.find("admin index"), std::string::npos);
        }
    }
}

TEST_F(VirtualHostTest, CurlWithResolveOrHostHeaderReachesEachSite)
{
    ASSERT_TRUE(startStandard());
    EXPECT_EQ(curlSite(kDocsHost, "/").body, "<p>docs index</p>\n");
    // The Host header must carry the port: without it the port counts as 80.
    CurlReply byHeader = runCurl({"-H", "Host: " + wwwHost(), localUrl(server.port(), "/page.html")});
    EXPECT_EQ(byHeader.status, 200);
    // The URL holds just the local address, so this page can only have been chosen by the header.
    EXPECT_EQ(byHeader.body, "<p>www page</p>\n");
}

// A Host that a proxy in front could read as another site than this server
// does chooses no site at all.
TEST_F(VirtualHostTest, AHostThatCouldNameTwoSitesGets400AndAClose)
{
    ASSERT_TRUE(startStandard());
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string what;
        std::string hostLines;
        int status;
    };
    // The port is appended as text: 8080 followed by "0000" reads as 80800000, far past the
    // highest port. The last case gets 404 because the request falls to docs, as an unknown host
    // does, and docs has no page.html; a 200 would mean that www was chosen by name alone.
    const std::vector<Case> cases = {
        {"two Host lines", "Host: www.example.test:" + port + "\r\nHost: docs.example.test:" + port + "\r\n", 400},
        {"the same Host twice", "Host: " + wwwHost() + "\r\nHost: " + wwwHost() + "\r\n", 400},
        {"a port that is not all digits", "Host: www.example.test:" + port + "x\r\n", 400},
        {"a blank inside", "Host: www.example.test :" + port + "\r\n", 400},
        {"user information", "Host: docs.example.test@www.example.test:" + port + "\r\n", 400},
        {"a list", "Host: docs.example.test:" + port + ",www.example.test:" + port + "\r\n", 400},
        {"a port past 65535", "Host: www.example.test:" + port + "0000\r\n", 400},
        {"a plain name and port", "Host: " + wwwHost() + "\r\n", 200},
        // Port 80 is another site's: the listener's address chooses.
        {"a name without a port", "Host: www.example.test\r\n", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.port());
        // The head is put together by hand so that it can hold two Host lines. It asks for
        // Keep-Alive, which makes the close after a 400 the server's own decision.
        ASSERT_TRUE(client.send("GET /page.html HTTP/1.1\r\n" + c.hostLines + "Connection: Keep-Alive\r\n\r\n"));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 400) {
            EXPECT_EQ(reply.header("Connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(VirtualHostTest, AHostNoSiteMatchesIsRefusedOrDropped)
{
    // Sites without a BindAddress match only by name; their listener takes any address.
    std::string config = standardConfig();
    // Takes out 22 characters, the line with its newline. The first match is the global setting;
    // the Admin site's own BindAddress comes later and stays.
    config.replace(config.find("BindAddress 127.0.0.1\n"), 22, "");
    struct Case {
        std::string setting;
        int status;  // 0: no answer, the connection is closed
    };
    for (const Case& c : {Case{"ShowSiteNotFoundError on\n", 403}, Case{"ShowSiteNotFoundError off\n", 0}}) {
        SCOPED_TRACE(c.setting);
        writeStandardSite(server);
        // The setting goes in front of the text because the first occurrence of a key wins.
        server.setConfig(c.setting + config);
        ASSERT_TRUE(server.start());
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", "/", "other.test:" + std::to_string(server.port()),
                                            "Connection: Keep-Alive\r\n")));
        HttpReply reply;
        // With status 0 there is no answer to read, so the log line is the sign that the request
        // was seen and refused; the close alone would not tell why. In both cases the connection
        // ends although Keep-Alive was asked for.
        if (c.status != 0) {
            ASSERT_TRUE(client.readReply(reply));
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body.find("docs index"), std::string::npos);
        } else {
            EXPECT_TRUE(server.waitForText("logs/system.log", "Request Error: No Host Found"));
        }
        EXPECT_TRUE(client.closedByServer());
        // Both rounds use the same server object, so it has to be stopped before the next start.
        EXPECT_EQ(server.stop(), 0);
    }
}

}  // namespace
