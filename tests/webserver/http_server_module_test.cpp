/*
 * Runs a server module with two sites on separate loopback ports, shuts down the listening socket
 * of one behind the module's back, and checks that only that site stops counting as listening. The
 * configuration has to be loaded before the module starts, and the test then calls checkRunning
 * repeatedly until the settings show the loss. At the end the log must name the lost socket once
 * and the surviving port must still answer a request.
 */
#include "webserver/http_server_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/foundation/listening_socket.h"
#include "tests/webserver/loopback_server_fixture.h"
#include "tests/webserver/system_log_capture.h"

namespace {

using namespace std::chrono_literals;

// Counts matches that do not overlap: "aa" occurs once in "aaa". The part must not be empty, since
// the search would then never move forward.
int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class HttpServerModuleTest : public LoopbackServerTest {
protected:
    // A site that cannot be found counts as not listening; the pointer is tested before it is
    // used.
    bool listening(const std::string& siteName)
    {
        sHTTPWebSite* site = nullptr;
        return sHTTPServerSettings::instance()->siteByName(siteName, site) == rvOK && site != nullptr &&
               site->isListening();
    }

    static int otherFreePort()
    {
        sOSSocket probe = sOSSocket::createStream();
        sOSSocketAddress bound;
        return probe.bind({0, 0}) && probe.localAddress(bound) ? bound.port : 0;
    }
};

TEST_F(HttpServerModuleTest, AListenerThatDiesIsDroppedAndItsSitesNoLongerListen)
{
    SystemLogCapture log;
    // Made first: making it resets the settings.
    sHTTPServerModule module;
    const int otherPort = otherFreePort();
    ASSERT_GT(otherPort, 0);
    loadConfig(siteConfig("", "BindAddress 127.0.0.1") + "<WEBSITE other>\nBindAddress 127.0.0.1\nServerPort " +
               std::to_string(otherPort) + "\nDocumentRoot htdocs\n</WEBSITE>\n");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(module.start(), rvOK);
    ASSERT_TRUE(listening("main"));
    ASSERT_TRUE(listening("other"));
    EXPECT_EQ(module.checkRunning(), rvOK);

    ASSERT_TRUE(shutDownListeningSocket(static_cast<std::uint16_t>(port)));
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // The loop also ends at the deadline, so the expectation after it decides whether the loss was
    // noticed.
    while (listening("main") && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(module.checkRunning(), rvOK);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(listening("main"));
    EXPECT_TRUE(listening("other"));
    EXPECT_EQ(module.checkRunning(), rvOK);
    const std::string line = "HTTP server socket 127.0.0.1:" + std::to_string(port) + " stopped listening {ERROR} ";
    EXPECT_EQ(countOf(log.text(), line), 1) << log.text().substr(0, 2000);
    // The shorter text matches any address, so a count of 1 rules out a report about the other
    // listener, and the repeated checkRunning calls must not have logged the loss again.
    EXPECT_EQ(countOf(log.text(), "stopped listening"), 1) << log.text().substr(0, 2000);

    // The other listener still serves.
    sWireClient client;
    ASSERT_TRUE(client.connect(otherPort));
    ASSERT_TRUE(client.send(get("/", "Connection: close\r\n")));
    EXPECT_TRUE(client.read());

    EXPECT_EQ(module.prepareStop(), rvOK);
    EXPECT_EQ(module.shutdown(), rvOK);
}

}  // namespace
