/*
 * Checks how Realm and Directory contexts become an answer to one request. Settings pass from a
 * config object through parseConfig, which builds the rules, and resolvePaths, which settles their
 * directories; check then picks a rule by path and judges address, user and password. The rules
 * must be parsed before they are resolved, and relative ones resolved before check can match them.
 * Some tests also use process-wide singletons for settings, log and access control, and destroy
 * them so that later tests start clean.
 */
#include "webserver/access_control.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/config_file.h"
#include "foundation/system_log.h"
#include "tests/foundation/temp_folder.h"
#include "webserver/server_settings.h"

namespace {

// Passwords: bob "Secret", alice "alicepw"; nopass has an empty one; broken's
// text is not base64, so nobody can log in as broken.
const char* const configText = R"(
<Realm staff>
user bob U2VjcmV0
user "Alice" YWxpY2Vwdw==
user nopass
user broken abc
group "Admins" 'Alice'
group lonely
</Realm>
<Realm Staff>
user bob YWxpY2Vwdw==
</Realm>
<Directory /srv/www>
AuthName ignored
</Directory>
<Directory /srv/www/private>
AuthName "staff"
require valid-user
</Directory>
<Directory /srv/www/users>
AuthName staff
require user Bob
</Directory>
<Directory /srv/www/admins>
AuthName staff
require group admins
</Directory>
<Directory /srv/www/lan>
allow 10.0.0.1
allow "10.0.0.3"
deny 10.0.0.3
</Directory>
<Directory /srv/www/prefix>
allow 10.0.0
</Directory>
<Directory /srv/www/two>
allow 10.0.0.1 10.0.0.2
</Directory>
<Directory /srv/www/norealm>
AuthName nosuchrealm
require valid-user
</Directory>
<Directory /srv/www/authonly>
AuthName staff
</Directory>
<Directory /srv/www/case>
AuthName staff
require valid-user
</Directory>
<Directory /srv/www/Case>
allow 10.9.9.9
</Directory>
<Directory /srv/www/dup>
allow 10.0.0.1
</Directory>
<Directory /srv/www/dup/>
allow 10.0.0.2
</Directory>
<Directory /srv/www/other>
AuthName Staff
require valid-user
</Directory>
<Directory \srv\www\win>
allow 10.0.0.7
</Directory>
<Directory {unclosed>
allow 1.1.1.1
</Directory>
)";

// Gives each test its own rule set, loaded from a real file so that the config reader's handling
// of quotes, comments and repeated contexts is part of what is tested.
class AccessControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.writeFile("lwws.conf", configText);
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no decision is judged
        // against a half-built rule set.
        ASSERT_EQ(config.load(folder / "lwws.conf", error), rvOK) << error;
        ASSERT_EQ(access.parseConfig(config, error), rvOK);
        ASSERT_EQ(access.resolvePaths("/srv"), rvOK);
    }

    TempFolder folder;
    sXPConfigFile config;
    sHTTPAccessControl access;
};

TEST_F(AccessControlTest, DecisionTable)
{
    struct Case {
        const char* client;
        const char* user;
        const char* password;
        const char* path;
        ereturnvalue expected;
        const char* realm;  // what realm out holds afterwards
    };
    const Case cases[] = {
        // Coverage: the deepest rule decides; a path no rule covers is refused.
        {"1.2.3.4", "", "", "/srv/other/x.htm", rvNotFound, ""},
        {"1.2.3.4", "", "", "/srv/www", rvOK, ""},
        {"1.2.3.4", "", "", "/srv/www/index.htm", rvOK, ""},
        {"1.2.3.4", "", "", "/srv/www/privatex.htm", rvOK, ""},
        {"1.2.3.4", "", "", "/srv/www/private", rvEmpty, "staff"},
        {"1.2.3.4", "", "", "/srv/www/private/a.htm", rvEmpty, "staff"},
        // Paths are case-sensitive: PRIVATE is another directory, judged by the root rule.
        {"1.2.3.4", "", "", "/srv/www/PRIVATE/a.htm", rvOK, ""},
        // valid-user: any realm user with his exact password.
        {"1.2.3.4", "bob", "Secret", "/srv/www/private/sub/deep.htm", rvOK, "staff"},
        {"1.2.3.4", "BOB", "Secret", "/srv/www/private/a.htm", rvOK, "staff"},
        {"1.2.3.4", "bob", "secret", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "bob", "", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "nobody", "Secret", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "nopass", "", "/srv/www/private/a.htm", rvOK, "staff"},
        {"1.2.3.4", "nopass", "x", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "broken", "", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "broken", "abc", "/srv/www/private/a.htm", rvUnauthorized, "staff"},
        // require user / require group.
        {"1.2.3.4", "bob", "Secret", "/srv/www/users/a.htm", rvOK, "staff"},
        {"1.2.3.4", "alice", "alicepw", "/srv/www/users/a.htm", rvUnauthorized, "staff"},
        {"1.2.3.4", "ALICE", "alicepw", "/srv/www/admins/a.htm", rvOK, "staff"},
        {"1.2.3.4", "bob", "Secret", "/srv/www/admins/a.htm", rvUnauthorized, "staff"},
        // Address lists: whole texts only; deny wins over allow.
        {"10.0.0.1", "", "", "/srv/www/lan/a.htm", rvOK, ""},
        {"10.0.0.2", "", "", "/srv/www/lan/a.htm", rvReject, ""},
        {"10.0.0.3", "", "", "/srv/www/lan/a.htm", rvReject, ""},
        {"10.0.0.1", "", "", "/srv/www/prefix/a.htm", rvReject, ""},
        {"10.0.0.1", "", "", "/srv/www/two/a.htm", rvReject, ""},
        // An auth name without a realm: 14 without a user, 15 with one.
        {"1.2.3.4", "", "", "/srv/www/norealm/a.htm", rvEmpty, "nosuchrealm"},
        {"1.2.3.4", "bob", "Secret", "/srv/www/norealm/a.htm", rvReject, "nosuchrealm"},
        // An auth name without a require line asks nobody.
        {"1.2.3.4", "", "", "/srv/www/authonly/a.htm", rvOK, ""},
        // Context names that differ in case are two rules with their own settings.
        {"1.2.3.4", "", "", "/srv/www/case/a.htm", rvEmpty, "staff"},
        {"1.2.3.4", "", "", "/srv/www/Case/a.htm", rvReject, ""},
        {"10.9.9.9", "", "", "/srv/www/Case/a.htm", rvOK, ""},
        // Two rules for one directory: the one read first decides.
        {"10.0.0.1", "", "", "/srv/www/dup/a.htm", rvOK, ""},
        {"10.0.0.2", "", "", "/srv/www/dup/a.htm", rvReject, ""},
        // Realm names keep their case: Staff is not staff.
        {"1.2.3.4", "bob", "alicepw", "/srv/www/other/a.htm", rvOK, "Staff"},
        {"1.2.3.4", "bob", "Secret", "/srv/www/other/a.htm", rvUnauthorized, "Staff"},
        // A context named with '\' separators covers the same directory.
        {"10.0.0.7", "", "", "/srv/www/win/a.htm", rvOK, ""},
        {"10.0.0.8", "", "", "/srv/www/win/a.htm", rvReject, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that a name left by an earlier row cannot hide that check set
        // nothing.
        std::string realm;
        EXPECT_EQ(access.check(c.client, c.user, c.password, c.path, realm), c.expected)
            << c.client << " " << c.user << " " << c.path;
        EXPECT_EQ(realm, c.realm) << c.path;
    }
}

TEST_F(AccessControlTest, RuleChoiceAndUnusableNames)
{
    const sHTTPDirectoryRule* rule = access.findRule("/srv/www/private/x/y.htm");
    ASSERT_NE(rule, nullptr);
    // Resolved paths end in a separator, which is what keeps /srv/www/privatex.htm out of the rule
    // for private.
    EXPECT_EQ(rule->path().text(), "/srv/www/private/");
    rule = access.findRule("/srv/www/win/a.htm");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->path().text(), "/srv/www/win/");
    // The set holds a rule whose own path is empty, so a bare prefix comparison would match here.
    // Empty and relative paths must still find no rule.
    EXPECT_EQ(access.findRule(""), nullptr);
    EXPECT_EQ(access.findRule("relative/www/a.htm"), nullptr);
    // "{unclosed" names no path and stays a rule that covers nothing.
    int empty = 0;
    for (const sHTTPDirectoryRule& r : access.rules())
        empty += r.path().text().empty();
    EXPECT_EQ(empty, 1);
}

TEST(AccessControl, NoDirectoryContextRefusesEverything)
{
    sHTTPAccessControl access;
    sXPConfigFile config;
    // The same encoded password as bob has in configText, so the refusal below comes from the lack
    // of a rule and not from a bad login.
    config.addTypeSetting("Realm", "staff", "user", "bob U2VjcmV0");
    std::string error;
    ASSERT_EQ(access.parseConfig(config, error), rvOK);
    std::string realm;
    EXPECT_EQ(access.check("127.0.0.1", "bob", "Secret", "/srv/www/index.htm", realm), rvNotFound);
}

TEST(AccessControl, SiteRelativeRulesResolveOrAreDropped)
{
    TempFolder logs;
    sXPSystemLog* log = sXPSystemLog::instance();
    log->setFileName("system.log");
    // The log is opened before the rules are resolved, because the dropped rule is reported only
    // there: resolvePaths still returns rvOK.
    ASSERT_EQ(log->open(logs.text()), rvOK);

    sXPConfigFile config;
    config.addTypeSetting("Directory", "{ServerRootPath}", "allow", "10.0.0.1");
    // The name in braces is matched without regard to case, and the dots are folded:
    // cgi-bin/../conf under /opt/lwws becomes /opt/lwws/conf, a deeper rule than the one for the
    // root.
    config.addTypeSetting("Directory", "{serverrootpath}cgi-bin/../conf", "deny", "10.0.0.1");
    config.addTypeSetting("Directory", "{NoSuchSite}/docs", "allow", "10.0.0.9");
    config.addTypeSetting("WEBSITE", "Main", "DocumentRoot", "/data/main");
    config.addTypeSetting("Directory", "{main}", "allow", "10.0.0.5");
    config.addTypeSetting("Directory", "{Main}/private", "require", "valid-user");
    config.addTypeSetting("Directory", "{Main}\\win\\dows", "allow", "10.0.0.6");
    sHTTPServerSettings* settings = sHTTPServerSettings::instance();
    std::string error;
    ASSERT_EQ(settings->applyConfig(config, error), rvOK) << error;
    // Sites and server root are in place before the rules are resolved, since {Main} stands for
    // that site's document root, /data/main.
    ASSERT_EQ(settings->setServerRoot("/opt/lwws"), rvOK);
    sHTTPAccessControl access;
    ASSERT_EQ(access.parseConfig(config, error), rvOK);
    ASSERT_EQ(access.resolvePaths("/opt/lwws"), rvOK);
    // The sites are gone before the first check, which shows that resolved rules carry their own
    // paths.
    sHTTPServerSettings::destroyInstance();
    // Six Directory contexts went in; the one for NoSuchSite is dropped rather than kept as a rule
    // that covers nothing.
    ASSERT_EQ(access.rules().size(), 5u);

    std::string realm;
    EXPECT_EQ(access.check("10.0.0.1", "", "", "/opt/lwws/htdocs/a.htm", realm), rvOK);
    // The root rule allows this address, but the deeper conf rule denies it, and the deeper one
    // decides.
    EXPECT_EQ(access.check("10.0.0.1", "", "", "/opt/lwws/conf/lwws.conf", realm), rvReject);
    // The paths share the text /opt/lwws but not the directory, so no rule applies.
    EXPECT_EQ(access.check("10.0.0.1", "", "", "/opt/lwwsx/a.htm", realm), rvNotFound);
    // A site's context covers its whole document root, a subpath below it.
    EXPECT_EQ(access.check("10.0.0.5", "", "", "/data/main/index.htm", realm), rvOK);
    EXPECT_EQ(access.check("10.0.0.1", "", "", "/data/main/index.htm", realm), rvReject);
    // This rule has no AuthName, yet its require line alone makes check ask for a user.
    EXPECT_EQ(access.check("10.0.0.5", "", "", "/data/main/private/a.htm", realm), rvEmpty);
    EXPECT_EQ(access.check("10.0.0.6", "", "", "/data/main/win/dows/a.htm", realm), rvOK);
    EXPECT_EQ(access.check("10.0.0.5", "", "", "/data/main/win/dows/a.htm", realm), rvReject);
    // A second resolve leaves resolved rules as they are.
    ASSERT_EQ(access.resolvePaths("/elsewhere"), rvOK);
    EXPECT_EQ(access.check("10.0.0.1", "", "", "/opt/lwws/htdocs/a.htm", realm), rvOK);

    // Ends the log before its file is read, so the text below is complete.
    sXPSystemLog::destroyInstance();
    std::ifstream file(logs / "system.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Config error"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Directory relative to missing web site: NoSuchSite"), std::string::npos);
}

TEST(AccessControl, SingletonStartsEmptyAfterDestroy)
{
    sHTTPAccessControl* first = sHTTPAccessControl::instance();
    EXPECT_EQ(first, sHTTPAccessControl::instance());
    // The added rule marks the old instance. Comparing pointers would prove nothing, since a new
    // object may be given the same address.
    first->addRule(sHTTPDirectoryRule());
    sHTTPAccessControl::destroyInstance();
    EXPECT_TRUE(sHTTPAccessControl::instance()->rules().empty());
    sHTTPAccessControl::destroyInstance();
}

}  // namespace
