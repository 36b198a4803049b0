/*
 * Asks a configured site directly how it maps request targets to files, which of several faults it
 * reports first, and how it guards a protected directory. Raw request text goes through the
 * parser, then to mapUrlToFile alone or to the whole of handleRequest, and the tests read the
 * outcome from the response. Each test has to call load() first, because that sets the site
 * pointer the rest works with.
 */
#include "tests/webserver/loopback_server_fixture.h"

#include "foundation/byte_buffer.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/web_site.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The site "main" read from a configuration, asked directly, without a listener.
class SiteRequestTest : public LoopbackServerTest {
protected:
    // Only lays out the files. Loading is left to the tests, as they need different top-level
    // settings.
    void SetUp() override
    {
        writeDocument("a.txt", "alpha");
        writeDocument("a b.htm", "blank");
        writeDocument("private/p.txt", "papa");
        // Lies beside htdocs, so a request reaches it only through the alias.
        std::filesystem::create_directories(root.path() / "icons");
        std::ofstream(root.path() / "icons" / "x.gif") << "gif";
    }

    // topLevel must end in a line break when it is not empty, because the realm's lines are
    // appended directly.
    void load(const std::string& topLevel = "")
    {
        loadConfig(siteConfig(topLevel + staffRealmConfig, "Alias /icons/ icons"));
        ASSERT_EQ(sHTTPServerSettings::instance()->siteByName("main", site), rvOK);
    }

    // A request as the connection reads it off the wire.
    static std::unique_ptr<sHTTPServerRequest> request(const std::string& line, const std::string& headers = "")
    {
        auto parsed = std::make_unique<sHTTPServerRequest>();
        sXPByteBuffer wire;
        wire.appendString(line + "\r\nHost: localhost\r\n" + headers + "\r\n");
        EXPECT_EQ(parsed->feed(wire, false), rvOK) << line;
        // The same address that the credentials test registers and queries, so failed logins count
        // against that client.
        parsed->clientAddress = "192.0.2.7";
        parsed->stampReceived();
        return parsed;
    }

    std::string under(const std::string& relative) const { return root.text() + "/" + relative; }

    // Looked up in the server settings by load() and not owned here; null until then.
    sHTTPWebSite* site = nullptr;
};

// Escapes are decoded and backslashes taken as slashes before dots are removed: "/x%5c..%5ca.txt"
// becomes "/x/../a.txt" and then "/a.txt".
TEST_F(SiteRequestTest, UrlsMapToFilesInsideTheirBase)
{
    load();
    struct Case {
        const char* target;
        const char* file;  // relative to the server root; null: refused with 403
    };
    // Mapping does not need the file to exist, as "/iconsx/y.gif" shows. The alias matches in
    // either case but only with its closing slash, so "/icons" and "/iconsx" stay below htdocs.
    const Case cases[] = {
        {"/a%20b.htm", "htdocs/a b.htm"},
        {"/x/%2e%2E/a.txt", "htdocs/a.txt"},
        {"/x/y/../../a.txt", "htdocs/a.txt"},
        {"/x%5c..%5ca.txt", "htdocs/a.txt"},
        // A ".." that would climb above the base is left by the dot removal.
        {"/%2e%2e/secret.txt", nullptr},
        {"/../../etc/passwd", nullptr},
        {"/x/%2E%2E/%2e%2e/%2e%2e/a.txt", nullptr},
        {"/a%5c..%5c..%5cb.txt", nullptr},
        {"/icons/../../secret.txt", nullptr},
        {"/ICONS/x.gif", "icons/x.gif"},
        {"/icons", "htdocs/icons"},
        {"/iconsx/y.gif", "htdocs/iconsx/y.gif"},
        {"/%3F.htm", nullptr},
        {"/a<b.htm", nullptr},
        {"/a%7Cb", nullptr},
        {"/a%00.txt", nullptr},
        {"/a.txt%00.gif", nullptr},
    };
    for (const Case& c : cases) {
        auto parsed = request(std::string("GET ") + c.target + " HTTP/1.1");
        sHTTPServerResponse response;
        const ereturnvalue result = site->mapUrlToFile(*parsed, response);
        if (c.file != nullptr) {
            EXPECT_EQ(result, rvOK) << c.target;
            EXPECT_EQ(response.filePath().text(), under(c.file)) << c.target;
        } else {
            // Which error comes back is left open; the 403 is what counts.
            EXPECT_NE(result, rvOK) << c.target;
            EXPECT_EQ(response.status(), httpStatusForbidden) << c.target;
        }
    }
}

// Several rows break two rules at once, and the status shows which check comes first. The
// forbidden "%3F" target is also too long but gives 403, while the long target below /private/
// gives 414 before any credentials are asked for.
TEST_F(SiteRequestTest, ChecksRunInTheirFixedOrder)
{
    load("MaxURLSize 30\n");
    // "/a.txt?" has 7 characters, and 7 + 23 = 30 is exactly the limit. One more q is refused, so
    // the query counts towards the length.
    const std::string thirty = "/a.txt?" + std::string(23, 'q');
    struct Case {
        std::string line;
        ehttpstatus status;
        // rvOK in each row: a refusal is told by the status, not by the return value.
        ereturnvalue result;
    };
    const Case cases[] = {
        {"GET /a.txt HTTP/1.7", httpStatusVersionNotSupported, rvOK},
        {"PUT http://localhost/a.txt HTTP/1.1", httpStatusBadRequest, rvOK},
        {"GET a.txt HTTP/1.1", httpStatusBadRequest, rvOK},
        {"GET * HTTP/1.1", httpStatusBadRequest, rvOK},
        {"PUT /a.txt HTTP/1.1", httpStatusNotImplemented, rvOK},
        {"DELETE /a.txt HTTP/1.1", httpStatusNotImplemented, rvOK},
        {"GET /%3F" + std::string(40, 'x') + " HTTP/1.1", httpStatusForbidden, rvOK},
        {"GET " + thirty + "q HTTP/1.1", httpStatusUriTooLong, rvOK},
        {"GET " + thirty + " HTTP/1.1", httpStatusOK, rvOK},
        {"GET /private/" + std::string(40, 'x') + " HTTP/1.1", httpStatusUriTooLong, rvOK},
        {"GET /missing.txt HTTP/1.1", httpStatusNotFound, rvOK},
        {"GET /private/p.txt HTTP/1.1", httpStatusUnauthorized, rvOK},
    };
    for (const Case& c : cases) {
        auto parsed = request(c.line);
        sHTTPServerResponse response;
        EXPECT_EQ(site->handleRequest(*parsed, response), c.result) << c.line;
        EXPECT_EQ(response.status(), c.status) << c.line;
    }
}

TEST_F(SiteRequestTest, ProtectedPathsAskForBasicCredentials)
{
    load("LockOutAfterNumAuthFails 1\n");
    sHTTPServerStats* stats = sHTTPServerStats::instance();
    std::unique_ptr<sHTTPClientStats> record;
    // There is no listener, so the test itself reports the connection for this client.
    ASSERT_EQ(stats->connectionOpened(1, "192.0.2.7", record), rvOK);
    struct Case {
        const char* what;
        std::string headers;
        ehttpstatus status;
        bool lockedOutAfter;
    };
    // The rows share one client and must keep their order. With a limit of one failure, the first
    // row also shows that a request without credentials is not counted as a failed login.
    const Case cases[] = {
        {"no credentials", "", httpStatusUnauthorized, false},
        {"right password", bobRightPassword, httpStatusOK, false},
        {"wrong password", bobWrongPassword, httpStatusUnauthorized, true},
    };
    for (const Case& c : cases) {
        auto parsed = request("GET /private/p.txt HTTP/1.1", c.headers);
        sHTTPServerResponse response;
        ASSERT_EQ(site->handleRequest(*parsed, response), rvOK) << c.what;
        EXPECT_EQ(response.status(), c.status) << c.what;
        const std::string* challenge = response.findHeader(hdrWWWAuthenticate);
        if (c.status == httpStatusUnauthorized) {
            // Stops the test here, as the next check reads through the pointer.
            ASSERT_NE(challenge, nullptr) << c.what;
            EXPECT_EQ(*challenge, "Basic realm=\"staff\"") << c.what;
        } else {
            EXPECT_EQ(challenge, nullptr) << c.what;
        }
        sXPFileTime now;
        now.setNow();
        EXPECT_EQ(stats->isLockedOut("192.0.2.7", now), c.lockedOutAfter) << c.what;
    }
}

}  // namespace
