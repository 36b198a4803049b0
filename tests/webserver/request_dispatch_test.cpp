/*
 * Runs the server on a loopback port inside the test process and checks each answer's status, its
 * Connection header and whether the socket then really closes. A test starts a listener on a
 * configuration text, connects, and alternates send and read on the connection. Request counts and
 * server settings live in process-wide singletons that outlast a listener. A test that starts
 * several listeners therefore drops the old one and then destroys the singleton it depends on,
 * before calling start again.
 */
#include "tests/webserver/loopback_server_fixture.h"
#include "tests/webserver/system_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string guardedConfig = std::string(staffRealmConfig) + R"(
<Directory {main}/denied>
deny 127.0.0.1
</Directory>
)";

class RequestDispatchTest : public LoopbackServerTest {
protected:
    void SetUp() override
    {
        // Each document has its own body, so a reply shows which document was served; staysOpen
        // depends on b.txt holding "bravo".
        writeDocument("a.txt", "alpha");
        writeDocument("b.txt", "bravo");
        writeDocument("private/p.txt", "papa");
        writeDocument("denied/d.txt", "delta");
    }

    // Whether the connection is still open after reply: it answers another request.
    static bool staysOpen(sWireClient& client)
    {
        // Sending can succeed on a socket the other side has already closed, so a successful send
        // proves nothing and the reply decides.
        if (!client.send(get("/b.txt")))
            return false;
        auto next = client.read(false, 2000);
        return next && next->body == "bravo";
    }

    // Whether the client's running requests for the path come to count within a second.
    static bool settlesAt(const char* path, int count)
    {
        // The count drops only after the answer has gone out, so one look could come too early.
        // 100 looks 10 ms apart give it about a second.
        for (int i = 0; i < 100; ++i) {
            if (sHTTPServerStats::instance()->activeRequestsFor("127.0.0.1", path) == count)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // A request naming the host and the server's port.
    std::string hostedGet(const std::string& host) const
    {
        return "GET /a.txt HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
               "\r\nConnection: Keep-Alive\r\n\r\n";
    }
};

TEST_F(RequestDispatchTest, KeepAliveRules)
{
    // The open member is checked twice: by the Connection header and by what the socket does
    // afterwards.
    struct Case {
        const char* what;
        std::string request;
        int status;
        bool open;
    };
    // A get without a header argument asks for keep-alive, which is why the 404 row stays open
    // while the 401, 403 and 400 rows show the server closing against the client's wish. The year
    // 2100 is later than the file's own time, so that row gets 304.
    const Case cases[] = {
        {"Keep-Alive", get("/a.txt", "Connection: Keep-Alive\r\n"), 200, true},
        {"keep-alive in any case", get("/a.txt", "Connection: kEEP-aLIVE\r\n"), 200, true},
        {"HTTP/1.1 without Connection", get("/a.txt", ""), 200, false},
        {"HTTP/1.0 asking to stay", get("/a.txt", "Connection: Keep-Alive\r\n", "HTTP/1.0"), 200, false},
        {"Connection: close", get("/a.txt", "Connection: close\r\n"), 200, false},
        {"404 keeps it", get("/missing.txt"), 404, true},
        {"304 keeps it",
         get("/a.txt", "Connection: Keep-Alive\r\nIf-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n"), 304, true},
        {"401 closes", get("/private/p.txt"), 401, false},
        {"403 closes", get("/denied/d.txt"), 403, false},
        {"400 closes", get("*"), 400, false},
        {"authorised", get("/private/p.txt", std::string("Connection: Keep-Alive\r\n") + bobRightPassword), 200,
         true},
    };
    start(siteConfig(guardedConfig));
    // One listener serves all rows, but each row has its own connection because many of them end
    // with it closed.
    for (const Case& c : cases) {
        auto client = connect();
        ASSERT_TRUE(client->send(c.request)) << c.what;
        auto reply = client->read();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        // Compares two truths: "close" must be announced when the row expects closing and must be
        // missing when it does not.
        EXPECT_EQ(reply->header("Connection") == "close", !c.open) << c.what << "\n" << reply->head;
        // staysOpen sends a further request, so it runs only after the reply under test has been
        // read.
        if (c.open)
            EXPECT_TRUE(staysOpen(*client)) << c.what;
        else
            EXPECT_TRUE(client->closedBy()) << c.what;
    }
}

TEST_F(RequestDispatchTest, MaxRequestsPerConnectionClosesTheLastOne)
{
    start(siteConfig("", "MaxRequestsPerConnection 3"));
    auto client = connect();
    // With a limit of 3, answers 1 and 2 leave the connection open and answer 3 already announces
    // the close, so the client never sends a fourth request in vain.
    for (int request = 1; request <= 3; ++request) {
        ASSERT_TRUE(client->send(get("/a.txt")));
        auto reply = client->read();
        ASSERT_TRUE(reply) << request;
        EXPECT_EQ(reply->header("Connection") == "close", request == 3) << request;
    }
    EXPECT_TRUE(client->closedBy());
}

TEST_F(RequestDispatchTest, OldConnectionClosesAfterItsNextAnswer)
{
    start(siteConfig("", "ConnectionTimeout 1"));
    auto client = connect();
    ASSERT_TRUE(client->send(get("/a.txt")));
    auto first = client->read();
    ASSERT_TRUE(first);
    EXPECT_NE(first->header("Connection"), "close");
    // 100 ms past the limit of one second. The connection is not cut while idle: the late request
    // still gets its 200, and that answer carries the close.
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(client->send(get("/a.txt")));
    auto second = client->read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->header("Connection"), "close");
    EXPECT_TRUE(client->closedBy());
}

TEST_F(RequestDispatchTest, TooManyConnectionsFromOneClientGet503)
{
    start(siteConfig("", "MaxOpenConnectionsPerIP 2"));
    auto first = connect();
    auto second = connect();
    // A completed exchange on each connection makes sure both are accepted and counted before the
    // third one arrives. Both clients stay in scope, which keeps their connections open.
    for (sWireClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(client->send(get("/a.txt")));
        auto reply = client->read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    auto third = connect();
    ASSERT_TRUE(third->send(get("/a.txt")));
    auto refused = third->read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->header("Retry-After"), "2");
    EXPECT_TRUE(third->closedBy());
    // Refusing the third connection must not cost the client the two it already has.
    EXPECT_TRUE(staysOpen(*first));
    EXPECT_TRUE(staysOpen(*second));
}

TEST_F(RequestDispatchTest, ConcurrentRequestsForOnePathAreLimited)
{
    struct Case {
        const char* limitKey;
        int alreadyRunning;
        int status;
    };
    // The request under test counts itself: with a limit of 3 and 3 running it would be the fourth
    // and gets 503, with 2 running it is the third and passes. A limit of 0 switches the check
    // off, so even 10 running do no harm.
    const Case cases[] = {
        {"MaxRequestsPerResourcePerIP 3", 3, 503},
        {"MaxRequestsPerResourcePerIP 3", 2, 200},
        {"MaxRequestsPerResourcePerIP 0", 10, 200},
    };
    for (const Case& c : cases) {
        // The listener goes first because it counts in the statistics. Without new statistics, the
        // 3 requests left running by the first row would add to those of the second.
        listener.reset();
        sHTTPServerStats::destroyInstance();
        start(siteConfig("", c.limitKey));
        auto client = connect();
        // A request for another path comes first on the same connection; it must not count towards
        // the limit for /a.txt.
        ASSERT_TRUE(client->send(get("/b.txt")));
        ASSERT_TRUE(client->read());
        // Requests of this client for the path that are still running elsewhere.
        for (int i = 0; i < c.alreadyRunning; ++i) {
            int count = 0;
            // There is no matching finish call, so these requests stay counted until the
            // statistics are destroyed.
            sHTTPServerStats::instance()->requestStarted("127.0.0.1", "/a.txt", count);
        }
        ASSERT_TRUE(client->send(get("/a.txt")));
        auto reply = client->read();
        ASSERT_TRUE(reply) << c.limitKey << " " << c.alreadyRunning;
        EXPECT_EQ(reply->status, c.status) << c.limitKey << " " << c.alreadyRunning;
        if (c.status == 503) {
            EXPECT_EQ(reply->header("Retry-After"), "2");
            EXPECT_TRUE(client->closedBy());
        }
        // Each request this connection made is counted as finished again (just
        // after its answer went out).
        EXPECT_TRUE(settlesAt("/a.txt", c.alreadyRunning)) << c.limitKey << " " << c.alreadyRunning;
        // The finished request for the other path must be back at zero as well.
        EXPECT_TRUE(settlesAt("/b.txt", 0));
    }
}

TEST_F(RequestDispatchTest, UnknownHostIsAnsweredByTheFirstSiteThatIsNotAdmin)
{
    // Admin stands first on purpose: an unknown host must pass over it and be answered in the name
    // of the second site.
    const std::string sites = R"(
<WEBSITE Admin>
ServerName admin.test
ServerPort @PORT@
DocumentRoot admin
</WEBSITE>
<WEBSITE main>
ServerName www.test
ServerPort @PORT@
DocumentRoot htdocs
</WEBSITE>
<Directory {main}>
AuthName open
</Directory>
)";
    start(sites);
    auto known = connect();
    ASSERT_TRUE(known->send(hostedGet("www.test")));
    auto served = known->read();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, "alpha");

    auto unknown = connect();
    ASSERT_TRUE(unknown->send(hostedGet("elsewhere.test")));
    auto refused = unknown->read();
    ASSERT_TRUE(refused);
    // The requested document exists in that site, yet the unknown host gets an error page instead
    // of "alpha".
    EXPECT_EQ(refused->status, 403);
    EXPECT_NE(refused->body.find("403"), std::string::npos);
    EXPECT_TRUE(unknown->closedBy());
}

TEST_F(RequestDispatchTest, UnknownHostWithoutAnAnsweringSiteIsDropped)
{
    const std::string adminOnly = R"(
<WEBSITE Admin>
ServerName admin.test
ServerPort @PORT@
DocumentRoot htdocs
</WEBSITE>
)";
    const std::string settingOff = "ShowSiteNotFoundError off\n" + siteConfig("", "ServerName www.test");
    // Two separate reasons for silence: the only site is Admin, or the setting forbids the error
    // page although an ordinary site exists.
    for (const std::string& config : {adminOnly, settingOff}) {
        listener.reset();
        // Settings outlast the listener, so each configuration starts from new ones.
        sHTTPServerSettings::destroyInstance();
        start(config);
        SystemLogCapture log;
        auto client = connect();
        ASSERT_TRUE(client->send(hostedGet("elsewhere.test")));
        EXPECT_TRUE(client->closedBy()) << config;
        // Checked after the close, when nothing more can arrive: the client got no byte, and the
        // log line is the only trace.
        EXPECT_EQ(client->unread(), "") << config;
        EXPECT_NE(log.text().find("Request Error: No Host Found"), std::string::npos) << config;
    }
}

TEST_F(RequestDispatchTest, FailedLoginsLockTheClientOut)
{
    // The lock of 3600 lasts far beyond the test, so it cannot run out between steps.
    start(siteConfig("LockOutAfterNumAuthFails 2\nLockOutForInterval 3600\n" + std::string(guardedConfig)));
    struct Step {
        std::string request;
        int status;
    };
    // Only steps 3 and 5 count as failures. The successful page between them does not reset the
    // count, so the second failure reaches the limit of 2. That failure still gets 401; the
    // refusal starts with the next request.
    const Step steps[] = {
        // Asking without credentials is no failed login.
        {get("/private/p.txt"), 401},
        {get("/private/p.txt"), 401},
        {get("/private/p.txt", bobWrongPassword), 401},
        {get("/a.txt"), 200},
        {get("/private/p.txt", bobWrongPassword), 401},
        // Now locked out: refused before the site is asked, right password or not.
        {get("/a.txt"), 403},
        {get("/private/p.txt", bobRightPassword), 403},
    };
    for (const Step& step : steps) {
        // Each step uses a new connection, so the failures have to be remembered across
        // connections.
        auto client = connect();
        ASSERT_TRUE(client->send(step.request));
        auto reply = client->read();
        ASSERT_TRUE(reply) << step.request;
        EXPECT_EQ(reply->status, step.status) << step.request;
        if (step.status == 401) {
            EXPECT_EQ(reply->header("WWW-Authenticate"), "Basic realm=\"staff\"");
        }
    }
}

}  // namespace
