/*
 * Checks over real HTTP requests how a password-protected folder answers and how failed logins
 * lock a client out. Each test starts the standard sites, adding configuration lines where it
 * needs lock-out limits, then sends requests through curl and compares statuses. Order matters in
 * the lock-out tests, since every failed login counts towards the limit.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace {

using BasicAuthTest = ServerTest;

const std::string kLogin = std::string(kRealmUser) + ":" + kRealmPassword;

TEST_F(BasicAuthTest, ProtectedFolderAsksForALoginOfItsRealm)
{
    ASSERT_TRUE(startStandard());
    struct Case {
        std::string what;
        std::string path;
        std::vector<std::string> args;
        int status;
    };
    // Passwords are compared with case, user names without. The differently spelt folder gives
    // 404, not 401, because its path matches neither the protected folder nor a file.
    const std::vector<Case> cases = {
        {"no credentials", "/private/secret.html", {}, 401},
        {"wrong password", "/private/secret.html", {"--basic", "-u", "editor:wrong"}, 401},
        {"password in another case", "/private/secret.html", {"--basic", "-u", "editor:LETMEIN-42"}, 401},
        {"unknown user", "/private/secret.html", {"--basic", "-u", "nobody:letmein-42"}, 401},
        {"right login", "/private/secret.html", {"--basic", "-u", kLogin}, 200},
        {"user name in another case", "/private/secret.html", {"--basic", "-u", "EDITOR:letmein-42"}, 200},
        {"folder spelt in another case is another folder", "/PRIVATE/secret.html", {}, 404},
        {"file beside the folder", "/page.html", {}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurlReply reply = curlSite(kWwwHost, c.path, c.args);
        // Stops when curl itself failed, as the status would then say nothing about the server.
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply.header("WWW-Authenticate"), "Basic realm=\"members\"");
        }
        if (c.status == 200 && c.path == "/private/secret.html") {
            EXPECT_EQ(reply.body, "<p>members only</p>\n");
        }
    }
}

TEST_F(BasicAuthTest, FailedLoginsLockTheClientOut)
{
    ASSERT_TRUE(startStandard("LockOutAfterNumAuthFails 3\nLockOutForInterval 600\n"));
    // The third failure reaches the limit but is still answered 401; only the request after it
    // gets 403.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        CurlReply reply = curlSite(kWwwHost, "/private/secret.html", {"--basic", "-u", "editor:guess"});
        EXPECT_EQ(reply.status, 401) << "attempt " << attempt;
    }
    // Locked out now: refused before the site is asked, right login or not.
    EXPECT_EQ(curlSite(kWwwHost, "/private/secret.html", {"--basic", "-u", kLogin}).status, 403);
    // The lock-out holds for the client, so an open page and another host refuse it too.
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").status, 403);
    EXPECT_EQ(curlSite(kDocsHost, "/").status, 403);
}

TEST_F(BasicAuthTest, ALockOutEndsAfterItsInterval)
{
    // With a limit of 1, a single wrong password locks the client out.
    ASSERT_TRUE(startStandard("LockOutAfterNumAuthFails 1\nLockOutForInterval 1\n"));
    EXPECT_EQ(curlSite(kWwwHost, "/private/secret.html", {"--basic", "-u", "editor:guess"}).status, 401);
    EXPECT_EQ(curlSite(kWwwHost, "/page.html").status, 403);
    // Sleeping 1.5 s outlasts the interval of 1, so the right login works again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(curlSite(kWwwHost, "/private/secret.html", {"--basic", "-u", kLogin}).status, 200);
}

}  // namespace
