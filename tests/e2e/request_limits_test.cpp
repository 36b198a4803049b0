#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using RequestLimitsTest = ServerTest;

constexpr std::size_t kBodyLimit = 128 * 1024;  // "TCPMaxReceiveSize 128"
const char* const kLimit = "TCPMaxReceiveSize 128\n";

std::string letters(std::size_t size)
{
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// What echo.sh printed as the body it read.
std::string echoedBody(const std::string& output)
{
    const std::size_t at = output.find("body=");
    return at == std::string::npos ? "(none)" : output.substr(at + 5);
}

// Whether echo.sh saw that CONTENT_LENGTH.
bool echoedLength(const std::string& output, std::size_t length)
{
    return output.find("CONTENT_LENGTH=" + std::to_string(length) + "\n") != std::string::npos;
}

TEST_F(RequestLimitsTest, OnlyTheBodyItselfDecidesWhetherItIsTooLarge)
{
    ASSERT_TRUE(startStandard(kLimit));
    struct Case {
        std::string what;
        std::size_t bodySize;
        std::size_t cut;  // bytes of the body sent with the head; the rest follows later
        int status;
    };
    const std::vector<Case> cases = {
        {"at the limit, in one piece", kBodyLimit, kBodyLimit, 200},
        {"at the limit, the body after the head", kBodyLimit, 0, 200},
        {"at the limit, cut inside the body", kBodyLimit, kBodyLimit / 2, 200},
        {"one byte over, in one piece", kBodyLimit + 1, kBodyLimit + 1, 400},
        {"one byte over, the head alone", kBodyLimit + 1, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = letters(c.bodySize);
        const std::string head = httpRequest("POST", "/cgi-bin/echo.sh", wwwHost(),
                                             "Content-Length: " + std::to_string(body.size()) + "\r\n");
        RawHttpClient client(server.port());
        // A refused request may be answered before all of it is sent.
        const bool sent = client.send(head + body.substr(0, c.cut));
        HttpReply reply;
        if (c.status == 200) {
            ASSERT_TRUE(sent);
            if (c.cut < body.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ASSERT_TRUE(client.send(body.substr(c.cut)));
            }
            ASSERT_TRUE(client.readReply(reply));
            ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
            EXPECT_TRUE(echoedLength(reply.body, body.size()));
            EXPECT_TRUE(echoedBody(reply.body) == body) << "the program got another body";
        } else {
            ASSERT_TRUE(client.readReply(reply));
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.header("Connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(RequestLimitsTest, PipelinedRequestsPastTheLimitTogetherAreAllAnswered)
{
    ASSERT_TRUE(startStandard(kLimit));
    // Each request is small; together they pass the limit, and they are sent at once.
    const std::string filler = "X-Filler: " + letters(8 * 1024) + "\r\n";
    const int count = 28;  // under the 30 requests a connection may carry
    std::string requests;
    for (int i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        requests += httpRequest("GET", "/page.html", wwwHost(), filler + (last ? "" : "Connection: Keep-Alive\r\n"));
    }
    ASSERT_GT(requests.size(), kBodyLimit + 64 * 1024);
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send(requests));
    for (int i = 0; i < count; ++i) {
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply)) << "answer " << i;
        ASSERT_EQ(reply.status, 200) << "answer " << i;
        EXPECT_EQ(reply.body, "<p>www page</p>\n") << "answer " << i;
    }
    EXPECT_TRUE(client.closedByServer());
}

class TooLargeTest : public ServerTest {
protected:
    // Each request passes a limit of its own: answered 400 and closed.
    void expectEachRefusedWith400()
    {
        std::string manyLines;
        for (int i = 0; i < 201; ++i)
            manyLines += "X-Line-" + std::to_string(i) + ": x\r\n";
        const std::string host = "Host: " + wwwHost() + "\r\n";
        struct Case {
            std::string what;
            std::string request;
        };
        const std::vector<Case> cases = {
            {"head of 70 KiB", "GET /page.html HTTP/1.1\r\n" + host + "X-Big: " + letters(70 * 1024) + "\r\n\r\n"},
            {"201 header lines", "GET /page.html HTTP/1.1\r\n" + host + manyLines + "\r\n"},
            {"Content-Length over the limit",
             "POST /cgi-bin/echo.sh HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(kBodyLimit + 1) +
                 "\r\n\r\n" + letters(1000)},
            {"chunked body over the limit",
             "POST /cgi-bin/echo.sh HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n20001\r\n" +
                 letters(kBodyLimit + 1) + "\r\n0\r\n\r\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            RawHttpClient client(server.port());
            ASSERT_TRUE(client.connected());
            client.send(c.request);  // the answer may come before all of it is sent
            HttpReply reply;
            ASSERT_TRUE(client.readReply(reply));
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.header("Connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
        // A request of ordinary size still reaches its site.
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", "/page.html", wwwHost())));
        HttpReply reply;
        ASSERT_TRUE(client.readReply(reply));
        EXPECT_EQ(reply.status, 200);
    }
};

TEST_F(TooLargeTest, StandardSitesAnswer400)
{
    ASSERT_TRUE(startStandard(kLimit));
    expectEachRefusedWith400();
}

// No site answers a request without a Host on this port, and an unknown host
// gets no answer at all; a head refused as too large is never read to its
// Host, yet it is still answered.
TEST_F(TooLargeTest, NamedSitesOnlyWithoutSiteNotFoundErrorAnswer400)
{
    std::string config = standardConfig();
    config.replace(config.find("BindAddress 127.0.0.1\n"), 22, "");
    writeStandardSite(server);
    server.setConfig(std::string(kLimit) + "ShowSiteNotFoundError off\n" + config);
    ASSERT_TRUE(server.start());
    expectEachRefusedWith400();
}

}  // namespace
