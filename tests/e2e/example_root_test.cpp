/*
 * Copies the bundled example site into a temporary server root, adapts its configuration and
 * checks over HTTP that its pages, ranges, logins, CGI programs and scripts answer as expected.
 * Each test calls startExample() first, since that fills the root, sets the configuration and
 * writes the registry value before the server is launched. Requests then go to the sites' shared
 * port by host name, or to the Admin site by its own port. Each test ends by stopping the server
 * and expecting exit code 0.
 */
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "foundation/registry.h"
#include "platform/os_registry.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

// The bundled example root, run as ./build.sh run runs it: the server root
// comes from the registry value "serverRoot", the ports are made free ones.
class ExampleRootTest : public ServerTest {
protected:
    // curl sends this login, while the realm's user line gets the constant below. Change both
    // together, or the requests that expect 200 from the Admin site are refused.
    static constexpr const char* kAdminLogin = "admin:t3st-Only-pw";
    static constexpr const char* kAdminPasswordBase64 = "dDYxfO0Lyow5KSN2";

    ::testing::AssertionResult startExample()
    {
        const fs::path examples = LWWS_EXAMPLES_DIR;
        // The server's constructor has already made conf, so the copy has to merge into existing
        // folders and may overwrite files there.
        for (const char* part : {"conf", "htdocs", "cgi-bin", "scripts"})
            fs::copy(examples / part, fs::path(server.root()) / part,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string config = server.readFile("conf/lwws.conf");
        // The fixed ports become tokens that are filled in again at each launch. Since start()
        // looks for these tokens to decide which ports to wait for, both sites must be listening
        // before a test goes on.
        for (auto [from, to] : {std::pair{"ServerPort 8080", "ServerPort @PORT@"},
                                std::pair{"ServerPort 8081", "ServerPort @ADMIN_PORT@"}}) {
            std::size_t at = config.find(from);
            if (at == std::string::npos)
                return ::testing::AssertionFailure() << "no line " << from << " in the example configuration";
            // Only the matched text is replaced, so the rest of the line stays as it is in the
            // example.
            config.replace(at, std::string(from).size(), to);
        }
        // As ./build.sh run does: the Admin realm's user is added to the copy.
        const std::string realm = "<Realm administrators>\n";
        const std::size_t realmAt = config.find(realm);
        if (realmAt == std::string::npos)
            return ::testing::AssertionFailure() << "no Admin realm in the example configuration";
        // Inserting right after the opening line, at realmAt plus its length, puts the user inside
        // the realm's section.
        config.insert(realmAt + realm.size(), "    user admin " + std::string(kAdminPasswordBase64) + "\n");
        server.setConfig(config);

        ::setenv("LWWS_REGISTRY_DIR", server.registryDir().c_str(), 1);
        // The string value's data includes its terminating null. It is built with a count because
        // appending the literal "\0" would append nothing.
        sOSRegistryValue root{regSz, server.root() + std::string(1, '\0')};
        if (!sOSRegistry::createKey(lwwsRegistryKey) ||
            !sOSRegistry::writeValue(lwwsRegistryKey, regValueServerRoot, root))
            return ::testing::AssertionFailure() << "cannot write the registry value";
        return server.start();
    }
};

// An empty part is found at position 0, so a case with an empty bodyPart checks the status alone.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(ExampleRootTest, EveryBundledPageAnswers)
{
    ASSERT_TRUE(startExample());
    struct Case {
        std::string host;  // empty: the Admin site on its own port
        std::string path;
        std::vector<std::string> args;
        int status;
        std::string bodyPart;
    };
    // The range 0-56 asks for the first 57 bytes, hence 206 instead of 200. The private page
    // appears twice, without and with a login, to show both the refusal and the access.
    const std::vector<Case> cases = {
        {"www.example.test", "/", {}, 200, "Welcome to www.example.test"},
        {"www.example.test", "/about.html", {}, 200, "<h1>About</h1>"},
        {"www.example.test", "/style.css", {}, 200, "font-family"},
        {"www.example.test", "/files/sample.txt", {"-r", "0-56"}, 206, "LW Web Server example"},
        {"www.example.test", "/private/", {}, 401, ""},
        {"www.example.test", "/private/", {"--basic", "-u", "editor:letmein-42"}, 200, "Members only"},
        {"www.example.test", "/cgi-bin/hello.sh?name=visitor", {}, 200, "QUERY_STRING=name=visitor"},
        {"www.example.test", "/cgi-bin/form.sh", {"-d", "name=visitor&message=hello"}, 200,
         "body=name=visitor&message=hello"},
        {"docs.example.test", "/", {}, 200, "<h1>docs.example.test</h1>"},
        {"docs.example.test", "/guide.html", {}, 200, "<h1>Guide</h1>"},
        {"docs.example.test", "/cgi-bin/hello.sh", {}, 404, ""},
        {"", "/", {}, 401, ""},
        {"www.example.test", "/browse/more/deeper.txt", {}, 200, "One level down."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + c.path);
        // curlSite() uses the shared port unless told otherwise, so the Admin case goes straight
        // to its own port; its args are not passed on.
        CurlReply reply =
            c.host.empty() ? runCurl({localUrl(server.adminPort(), c.path)}) : curlSite(c.host, c.path, c.args);
        // A failed transfer ends the test here, because status and body would mean nothing without
        // a reply.
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(contains(reply.body, c.bodyPart)) << reply.body;
    }
    // The log is polled, since a line may reach the file only after curl has its answer.
    ASSERT_TRUE(server.waitForText("logs/www.example.test.log", "\"GET /about.html HTTP/1.1\" 200"));
    EXPECT_TRUE(server.waitForText("logs/system.log", "Service started"));
    // stop() gives -1 when the server had to be killed, so 0 also shows that it ended by itself on
    // the signal.
    EXPECT_EQ(server.stop(), 0);
}

// The Admin site's script pages: behind its realm, on its own port only.
TEST_F(ExampleRootTest, TheAdminPagesNeedTheirRealmAndTheirOwnPort)
{
    ASSERT_TRUE(startExample());
    const std::vector<std::string> pages = {"/", "/index.wlw?selop=statistics"};
    for (const std::string& path : pages) {
        SCOPED_TRACE(path);
        const std::string url = localUrl(server.adminPort(), path);
        EXPECT_EQ(runCurl({url}).status, 401);
        EXPECT_EQ(runCurl({"--basic", "-u", "admin:wrong", url}).status, 401);
        // Another site's port, even with the Admin site's Host header, is not it.
        for (const std::string& host : {std::string("Admin"), "127.0.0.1:" + std::to_string(server.adminPort())}) {
            // The login is the right one here, so a refusal cannot be put down to the password.
            // The status is left open: what counts is that an answer came and that it holds none
            // of the Admin pages' text.
            const CurlReply other =
                runCurl({"--basic", "-u", kAdminLogin, "-H", "Host: " + host, localUrl(server.port(), path)});
            EXPECT_EQ(other.exitCode, 0) << other.errorText;
            EXPECT_FALSE(contains(other.body, "LW Web Server administration")) << host;
            EXPECT_FALSE(contains(other.body, "counter")) << host;
        }
    }
    const CurlReply index = runCurl({"--basic", "-u", kAdminLogin, localUrl(server.adminPort(), "/")});
    ASSERT_EQ(index.status, 200) << index.body;
    const CurlReply stats =
        runCurl({"--basic", "-u", kAdminLogin, localUrl(server.adminPort(), "/index.wlw?selop=statistics")});
    ASSERT_EQ(stats.status, 200) << stats.body;
    EXPECT_TRUE(contains(index.body, "<h1>LW Web Server administration</h1>")) << index.body;
    for (const char* site : {"www.example.test", "docs.example.test", "Admin"})
        EXPECT_TRUE(contains(index.body, "<tr><td>" + std::string(site) + "</td><td>listening</td></tr>"))
            << site << index.body;
    // The digits are required, so a cell that is empty or holds an error text is not counted. The
    // iterators point into stats.body, which must outlive them.
    const std::regex counter("<td class=\"counter\">[0-9]+</td>");
    const auto cells = std::distance(std::sregex_iterator(stats.body.begin(), stats.body.end(), counter),
                                     std::sregex_iterator());
    EXPECT_EQ(cells, 13) << stats.body;
    EXPECT_EQ(server.stop(), 0);
}

// The www site's browsing script lists a folder without an index file.
TEST_F(ExampleRootTest, TheBrowsingFolderIsListedWithEscapedNames)
{
    ASSERT_TRUE(startExample());
    const CurlReply listing = curlSite("www.example.test", "/browse/");
    ASSERT_EQ(listing.status, 200) << listing.body;
    EXPECT_TRUE(contains(listing.body, ">more/</a>")) << listing.body;
    EXPECT_TRUE(contains(listing.body, ">notes &amp; ideas.txt</a>")) << listing.body;
    EXPECT_TRUE(contains(listing.body, ">readme.txt</a>")) << listing.body;
    // The escaped name does not contain this text, because "amp;" follows its ampersand; a match
    // would mean that the name was also written raw somewhere.
    EXPECT_FALSE(contains(listing.body, "notes & ideas")) << listing.body;
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
