/*
 * Checks sHTTPWebSite from its configuration keys to the answers it gives: host matching, limits,
 * server header, methods, index names, aliases, paths, log names and error replies. Table tests
 * build a new site for each row, so no row sees settings left by another. siteFrom fills a
 * configuration object with top-level keys and parses it; tests that look at file paths then call
 * resolvePaths with a server root, because the configured text and the resolved path are held
 * apart. The document root test also needs a real folder and a captured system log.
 */
#include "webserver/web_site.h"

#include "foundation/config_file.h"
#include "tests/foundation/temp_folder.h"
#include "tests/webserver/system_log_capture.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The default site read from top-level keys.
sHTTPWebSite siteFrom(const KeyValues& keys)
{
    // Pairs with an empty value are added like the others, so "" in a table below means a key set
    // to nothing, not a key left out.
    sXPConfigFile config;
    for (const auto& [key, value] : keys)
        config.addTypeSetting("", "", key, value);
    sHTTPWebSite site;
    std::string errorText;
    // EXPECT and not ASSERT, since the ASSERT macros need a function that returns void. A failed
    // parse is reported and the test goes on with the site as it is.
    EXPECT_EQ(site.parseConfig("", config, errorText), rvOK);
    return site;
}

// The host pair is what the client asked for, the local pair is where its connection arrived. The
// two may differ, and the score depends on both.
void setEndpoints(sHTTPServerRequest& request, const std::string& hostName, int hostPort,
                  const std::string& localAddress, int localPort)
{
    request.hostName = hostName;
    request.hostPort = hostPort;
    request.localAddress = localAddress;
    request.localPort = localPort;
}

// The scores rank sites for one request, the better match having the higher number. A Host that
// names the site counts more than one that names its bind address, and both count more than a
// match on the local endpoint alone.
TEST(WebSite, MatchScoreFollowsHostThenLocalEndpoint)
{
    struct Case {
        const char* serverName;
        const char* bindAddress;
        const char* serverPort;
        const char* hostName;  // empty: no Host header
        int hostPort;
        const char* localAddress;
        int localPort;
        int score;
    };
    // As the rows show: 5 for the server name with the Host port, 4 for the bind address given as
    // Host, 3 for a nameless site whose port is the Host port, 2 for local address and port, 1 for
    // the local port of a nameless site, 0 for no match. SITE-A scores 5 for site-a, so case does
    // not count.
    const Case cases[] = {
        // The Host port counts as 80 when the header names none.
        {"site-a", "", "8080", "site-a", 80, "127.0.0.1", 8080, 0},
        {"site-a", "127.0.0.1", "8080", "site-a", 80, "127.0.0.1", 8080, 2},
        {"", "", "8080", "site-a", 80, "127.0.0.1", 8080, 1},
        {"site-a", "", "8080", "SITE-A", 8080, "127.0.0.1", 8080, 5},
        {"", "", "80", "anything", 80, "127.0.0.1", 80, 3},
        {"", "", "80", "", 80, "127.0.0.1", 80, 1},
        {"", "", "80", "", 80, "127.0.0.1", 81, 0},
        {"other", "127.0.0.2", "80", "127.0.0.2", 80, "127.0.0.2", 80, 4},
        // A named site does not take a Host it does not name.
        {"site-a", "", "80", "site-b", 80, "127.0.0.1", 80, 0},
        {"site-a", "", "80", "site-a", 8080, "127.0.0.1", 80, 0},
        {"", "127.0.0.2", "80", "", 80, "127.0.0.2", 80, 2},
    };
    for (const auto& c : cases) {
        sHTTPWebSite site =
            siteFrom({{"ServerName", c.serverName}, {"BindAddress", c.bindAddress}, {"ServerPort", c.serverPort}});
        sHTTPServerRequest request;
        setEndpoints(request, c.hostName, c.hostPort, c.localAddress, c.localPort);
        // The message spells out the whole row, as the score alone would not tell which one
        // failed.
        EXPECT_EQ(site.matchScore(request), c.score)
            << c.serverName << "/" << c.bindAddress << ":" << c.serverPort << " for Host " << c.hostName << ":"
            << c.hostPort << " on " << c.localAddress << ":" << c.localPort;
    }
}

// siteFrom expects rvOK for these values too, so a number out of range must be corrected without
// failing the parse.
TEST(WebSite, NumbersAreClampedSilently)
{
    struct Case {
        const char* key;
        const char* value;
        int expected;
    };
    // The lower bound depends on the key: ServerPort and MaxRequestsPerResourcePerIP may be 0,
    // while the others here stop at 1. Text that is no number ends at the lower bound as well, so
    // "abc" gives 1. 99999999999 does not fit 32 bits and becomes 2147483647, the largest int32_t.
    const Case cases[] = {
        {"ServerPort", "-5", 0},
        {"ServerPort", "8080", 8080},
        {"ConnectionTimeout", "0", 1},
        {"ConnectionTimeout", "abc", 1},
        {"ConnectionTimeout", "45", 45},
        {"ConnectionIdleTimeout", "-3", 1},
        {"MaxRequestsPerConnection", "0", 1},
        {"MaxRequestsPerResourcePerIP", "-1", 0},
        {"MaxRequestsPerResourcePerIP", "0", 0},
        {"MaxOpenConnectionsPerIP", "0", 1},
        {"MaxOpenConnectionsPerIP", "99999999999", 2147483647},
    };
    for (const auto& c : cases) {
        const sHTTPWebSite site = siteFrom({{c.key, c.value}});
        const std::string key = c.key;
        // The last branch takes whatever key was not named before it. A row with a new key needs a
        // branch of its own, or its value is compared with maxOpenConnectionsPerIP.
        const int64_t actual = key == "ServerPort"                    ? site.serverPort()
                               : key == "ConnectionTimeout"           ? site.connectionTimeout().count
                               : key == "ConnectionIdleTimeout"       ? site.connectionIdleTimeout().count
                               : key == "MaxRequestsPerConnection"    ? site.maxRequestsPerConnection()
                               : key == "MaxRequestsPerResourcePerIP" ? site.maxRequestsPerResourcePerIP()
                                                                      : site.maxOpenConnectionsPerIP();
        EXPECT_EQ(actual, c.expected) << c.key << " " << c.value;
    }
}

// The site is parsed from a configuration without keys, so these are the values a site keeps for
// whatever its configuration does not mention.
TEST(WebSite, DefaultsOfANewSite)
{
    const sHTTPWebSite site = siteFrom({});
    EXPECT_EQ(site.serverPort(), 80);
    EXPECT_EQ(site.documentRootText(), "htdocs");
    EXPECT_EQ(site.connectionTimeout().count, 900);
    EXPECT_EQ(site.connectionIdleTimeout().count, 10);
    EXPECT_EQ(site.maxRequestsPerConnection(), 30);
    EXPECT_EQ(site.maxOpenConnectionsPerIP(), 10);
    EXPECT_EQ(site.maxRequestsPerResourcePerIP(), 3);
    EXPECT_EQ(site.serverHeader(), "Lunaweir Web Server");
    EXPECT_TRUE(site.isMethodAllowed(httpMethodGet));
    EXPECT_TRUE(site.isMethodAllowed(httpMethodHead));
    // POST has to be turned on with AllowMethods; GET and HEAD are there from the start.
    EXPECT_FALSE(site.isMethodAllowed(httpMethodPost));
    EXPECT_FALSE(site.enableDirectoryBrowsing());
}

// ServerEmulation picks the product name and ServerTokens how much follows it: min gives the name
// alone, os adds " NT", full adds the version as well. Both words are read without regard to case.
TEST(WebSite, ServerHeaderFollowsEmulationAndTokens)
{
    struct Case {
        const char* emulation;
        const char* tokens;
        const char* header;
    };
    // "apache" with "FULL" gives the name Apache, then /1.3.20, then NT. An emulation that is not
    // known, such as nginx, falls back to the server's own name and version.
    const Case cases[] = {
        {"", "min", "Lunaweir Web Server"},
        {"", "os", "Lunaweir Web Server NT"},
        {"", "Full", "Lunaweir Web Server/1.0.2 NT"},
        {"apache", "FULL", "Apache/1.3.20 NT"},
        {"Apache", "OS", "Apache NT"},
        {"msiis", "min", "MSIIS"},
        {"MSIIS", "full", "MSIIS/1.3.20 NT"},
        {"nginx", "full", "Lunaweir Web Server/1.0.2 NT"},
        // An unknown tokens word leaves the text as it was: empty for a new site.
        {"Apache", "most", ""},
    };
    for (const auto& c : cases) {
        // A new site per row matters for the unknown tokens word: on a reused site the header of
        // the row before would still stand.
        const sHTTPWebSite site = siteFrom({{"ServerEmulation", c.emulation}, {"ServerTokens", c.tokens}});
        EXPECT_EQ(site.serverHeader(), c.header) << c.emulation << " " << c.tokens;
    }
}

// The text is the whole list: "get post put" leaves HEAD refused. Names match in any case, and a
// blank or a tab separates them.
TEST(WebSite, AllowMethodsAllowOnlyGetHeadAndPost)
{
    struct Case {
        const char* text;
        bool get, head, post;
    };
    const Case cases[] = {
        {"get post put", true, false, true},
        {"PUT", false, false, false},
        {"HEAD\tGET", true, true, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        sHTTPWebSite site;
        site.setAllowedMethods(c.text);
        EXPECT_EQ(site.isMethodAllowed(httpMethodGet), c.get) << c.text;
        EXPECT_EQ(site.isMethodAllowed(httpMethodHead), c.head) << c.text;
        EXPECT_EQ(site.isMethodAllowed(httpMethodPost), c.post) << c.text;
        // PUT stays refused even in the rows whose text lists it.
        EXPECT_FALSE(site.isMethodAllowed(httpMethodPut));
        // The cast passes a bare number, which must be answered with false whatever the list
        // holds.
        EXPECT_FALSE(site.isMethodAllowed(static_cast<ehttpmethod>(42)));
    }
}

// The configured text comes back unchanged, double blank included, while indexNames holds the
// separate names. A quoted name keeps its quotes and its inner blank, so "my page.htm" is one
// entry and not two.
TEST(WebSite, DirectoryIndexKeepsQuotedNamesWhole)
{
    sHTTPWebSite site;
    site.setDirectoryIndex("index.html  \"my page.htm\" default.wlw");
    EXPECT_EQ(site.directoryIndexText(), "index.html  \"my page.htm\" default.wlw");
    EXPECT_EQ(site.indexNames(), (std::vector<std::string>{"index.html", "\"my page.htm\"", "default.wlw"}));
    // A second call replaces the earlier names instead of adding to them.
    site.setDirectoryIndex("only.htm");
    EXPECT_EQ(site.indexNames(), (std::vector<std::string>{"only.htm"}));
}

// An Alias value is a URL prefix, one or more blanks, then a directory. The parsed alias is
// checked after resolvePaths, which is what ties a relative directory to the server root.
TEST(WebSite, AliasesResolveAgainstTheServerRoot)
{
    struct Case {
        const char* value;
        const char* prefix;  // nullptr: the line is skipped
        const char* directory;
    };
    // The prefix gets a slash at both ends, so docs/ becomes /docs/. The directory ends in a slash
    // too: icons becomes /srv/www/icons/, while /data is absolute and stays outside the root.
    // Backslashes turn into slashes. A value without a directory is dropped, yet the parse still
    // returns rvOK.
    const Case cases[] = {
        {"/icons icons", "/icons/", "/srv/www/icons/"},
        {"docs/ /data", "/docs/", "/data/"},
        {"/win \\data\\win", "/win/", "/data/win/"},
        {"/pad      padded/", "/pad/", "/srv/www/padded/"},
        {"/x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        sHTTPWebSite site = siteFrom({{"Alias", c.value}});
        ASSERT_EQ(site.resolvePaths(sXPFilePath("/srv/www")), rvOK);
        if (c.prefix == nullptr) {
            EXPECT_TRUE(site.aliases().empty()) << c.value;
            continue;
        }
        // ASSERT, because the lines below index the first alias and must not run on an empty list.
        ASSERT_EQ(site.aliases().size(), 1u) << c.value;
        EXPECT_EQ(site.aliases()[0].urlPrefix(), c.prefix) << c.value;
        EXPECT_EQ(site.aliases()[0].filePath(), c.directory) << c.value;
    }

    // Called directly, set reports an empty prefix to its caller.
    sHTTPAlias alias;
    EXPECT_EQ(alias.set("", "/x"), rvInvalidInput);
    EXPECT_EQ(sHTTPAlias::normalisePrefix("a/b"), "/a/b/");
    // A lone slash serves as both the leading and the trailing one and is not doubled.
    EXPECT_EQ(sHTTPAlias::normalisePrefix("/"), "/");
}

// Resolving joins relative paths to the server root and leaves absolute ones alone. When it
// returns rvEmpty, both resolved paths read as empty.
TEST(WebSite, ResolvePathsMakesConfiguredPathsAbsolute)
{
    struct Case {
        const char* documentRoot;
        const char* browsingScript;
        const char* serverRoot;
        ereturnvalue result;
        const char* expectedRoot;
        const char* expectedScript;
    };
    // An empty DocumentRoot is not replaced by the default htdocs but ends in rvEmpty, as does an
    // empty server root. For the relative browsing script the extension decides, in any case: .wlw
    // and .CLW are taken, .txt or no extension gives an empty path while the result stays rvOK.
    const Case cases[] = {
        {"htdocs", "", "/srv", rvOK, "/srv/htdocs", ""},
        {"/var/www", "", "/srv", rvOK, "/var/www", ""},
        {"sub\\dir", "", "/srv", rvOK, "/srv/sub/dir", ""},
        {"htdocs", "admin/browse.wlw", "/srv", rvOK, "/srv/htdocs", "/srv/admin/browse.wlw"},
        {"htdocs", "admin\\browse.CLW", "/srv", rvOK, "/srv/htdocs", "/srv/admin/browse.CLW"},
        // A relative browsing script that is not a script is not used; an absolute one is.
        {"htdocs", "admin/browse.txt", "/srv", rvOK, "/srv/htdocs", ""},
        {"htdocs", "admin/browse", "/srv", rvOK, "/srv/htdocs", ""},
        {"htdocs", "/opt/browse.txt", "/srv", rvOK, "/srv/htdocs", "/opt/browse.txt"},
        {"", "", "/srv", rvEmpty, "", ""},
        {"htdocs", "", "", rvEmpty, "", ""},
    };
    for (const auto& c : cases) {
        sHTTPWebSite site =
            siteFrom({{"DocumentRoot", c.documentRoot}, {"DirectoryBrowsingScriptPath", c.browsingScript}});
        EXPECT_EQ(site.resolvePaths(sXPFilePath(c.serverRoot)), c.result) << c.documentRoot;
        EXPECT_EQ(site.documentRoot().text(), c.expectedRoot) << c.documentRoot;
        EXPECT_EQ(site.browsingScriptPath().text(), c.expectedScript) << c.browsingScript;
        EXPECT_EQ(site.directoryBrowsingScriptPathText(), c.browsingScript);
    }
}

TEST(WebSite, MissingDocumentRootStopsOnlyTheAdminSite)
{
    TempFolder folder;
    // The capture has to exist before the first checkDocumentRoot, so that the messages it logs
    // can be read at the end.
    const SystemLogCapture log;

    // A document root that can be made is made.
    sXPConfigFile config;
    // Both sites live in one configuration; each parseConfig below picks its own section by the
    // site's name.
    config.addTypeSetting("WEBSITE", "Admin", "DocumentRoot", "admin/htdocs");
    config.addTypeSetting("WEBSITE", "shop", "DocumentRoot", "blocked/htdocs");
    std::string errorText;
    sHTTPWebSite admin;
    admin.parseConfig("Admin", config, errorText);
    ASSERT_EQ(admin.resolvePaths(sXPFilePath(folder.text())), rvOK);
    EXPECT_EQ(admin.checkDocumentRoot(), rvOK);
    // Neither admin nor htdocs was made by the test, so the check creates the parent folder too.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "admin/htdocs"));

    // One that cannot (a file stands in its way) is logged; only the Admin site fails.
    folder.writeFile("blocked", "a file");
    sHTTPWebSite shop;
    shop.parseConfig("shop", config, errorText);
    ASSERT_EQ(shop.resolvePaths(sXPFilePath(folder.text())), rvOK);
    EXPECT_EQ(shop.checkDocumentRoot(), rvOK);
    // The copy takes over shop's resolved, blocked root. Parsing an empty configuration under the
    // name ADMIN then turns it into the admin site, and as resolvePaths is not run again the root
    // stays blocked. The upper case name also shows that isAdminSite ignores case.
    sHTTPWebSite blockedAdmin(shop);
    blockedAdmin.parseConfig("ADMIN", sXPConfigFile(), errorText);
    EXPECT_TRUE(blockedAdmin.isAdminSite());
    EXPECT_EQ(blockedAdmin.checkDocumentRoot(), rvFileError);

    // Read after both checks, so the text holds the messages of shop and of ADMIN.
    const std::string logged = log.text();
    EXPECT_NE(logged.find("Config error {CRITICAL}  <Web site: shop, document root not found: " + folder.text() +
                          "/blocked/htdocs>"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("<Web site: ADMIN, document root not found: "), std::string::npos) << logged;
}

// The settings chosen differ from those of a new site: POST is refused by default and the default
// header has no " NT". A member left out of the copy would therefore show.
TEST(WebSite, CopyKeepsEverySetting)
{
    sHTTPWebSite original =
        siteFrom({{"ServerName", "a.test"}, {"Alias", "/i icons"}, {"AllowMethods", "POST"}, {"ServerTokens", "OS"}});
    // Listening is set by call and does not come from the configuration, so the copy must carry it
    // as well.
    original.setListening(true);
    sHTTPWebSite copy(original);
    EXPECT_TRUE(copy.isListening());
    EXPECT_EQ(copy.serverName(), "a.test");
    ASSERT_EQ(copy.aliases().size(), 1u);
    EXPECT_EQ(copy.aliases()[0].urlPrefix(), "/i/");
    EXPECT_TRUE(copy.isMethodAllowed(httpMethodPost));
    EXPECT_EQ(copy.serverHeader(), "Lunaweir Web Server NT");
}

// With separate logs the file is named after the site, with one underscore for each character that
// does not fit a file name, slashes and backslashes among them. Without separate logs the name is
// request.log whatever the site is called.
TEST(WebSite, RequestLogFileNamesStayInTheLogsFolder)
{
    struct Case {
        const char* siteName;
        bool separate;
        const char* fileName;
    };
    // "a<b>|c" has two such characters side by side and gives a_b__c.log. Dots stay, but
    // ../../etc/cron.d/x loses its slashes and so becomes one plain file name.
    const Case cases[] = {
        {"shop", true, "shop.log"},
        {"my site", true, "my_site.log"},
        {"a<b>|c", true, "a_b__c.log"},
        {"../../etc/cron.d/x", true, ".._.._etc_cron.d_x.log"},
        {"..\\up", true, ".._up.log"},
        {"shop", false, "request.log"},
    };
    for (const auto& c : cases) {
        sHTTPWebSite site;
        std::string errorText;
        // The name comes from the first argument, so an empty configuration is enough here.
        site.parseConfig(c.siteName, sXPConfigFile(), errorText);
        std::string name;
        site.requestLogFileName(c.separate, name);
        EXPECT_EQ(name, c.fileName) << c.siteName;
    }
}

// sendError adds the site's Server header to the response along with the extra headers its caller
// hands in.
TEST(WebSite, ErrorAnswerCarriesTheSiteServerHeader)
{
    sHTTPWebSite site = siteFrom({{"ServerEmulation", "Apache"}, {"ServerTokens", "full"}});
    sHTTPServerResponse response;
    response.setStatus(httpStatusForbidden);
    const sHTTPExtraHeaders extra{{hdrRetryAfter, "2"}};
    ASSERT_EQ(site.sendError(response, &extra), rvOK);
    std::string value;
    ASSERT_EQ(response.getHeader(hdrServer, value), rvOK);
    EXPECT_EQ(value, "Apache/1.3.20 NT");
    // ASSERT, because value still holds the Server text from above and would mislead if this call
    // failed.
    ASSERT_EQ(response.getHeader(hdrRetryAfter, value), rvOK);
    EXPECT_EQ(value, "2");
}

}  // namespace
