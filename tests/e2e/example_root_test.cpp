#include <cstdlib>
#include <filesystem>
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
    ::testing::AssertionResult startExample()
    {
        const fs::path examples = LWWS_EXAMPLES_DIR;
        for (const char* part : {"conf", "htdocs", "cgi-bin"})
            fs::copy(examples / part, fs::path(server.root()) / part,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string config = server.readFile("conf/lwws.conf");
        for (auto [from, to] : {std::pair{"ServerPort 8080", "ServerPort @PORT@"},
                                std::pair{"ServerPort 8081", "ServerPort @ADMIN_PORT@"}}) {
            std::size_t at = config.find(from);
            if (at == std::string::npos)
                return ::testing::AssertionFailure() << "no line " << from << " in the example configuration";
            config.replace(at, std::string(from).size(), to);
        }
        server.setConfig(config);

        ::setenv("LWWS_REGISTRY_DIR", server.registryDir().c_str(), 1);
        sOSRegistryValue root{regSz, server.root() + std::string(1, '\0')};
        if (!sOSRegistry::createKey(lwwsRegistryKey) ||
            !sOSRegistry::writeValue(lwwsRegistryKey, regValueServerRoot, root))
            return ::testing::AssertionFailure() << "cannot write the registry value";
        return server.start();
    }
};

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
        {"", "/", {}, 200, "LW Web Server administration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + c.path);
        CurlReply reply =
            c.host.empty() ? runCurl({localUrl(server.adminPort(), c.path)}) : curlSite(c.host, c.path, c.args);
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(contains(reply.body, c.bodyPart)) << reply.body;
    }
    ASSERT_TRUE(server.waitForText("logs/www.example.test.log", "\"GET /about.html HTTP/1.1\" 200"));
    EXPECT_TRUE(server.waitForText("logs/system.log", "Service started"));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
