/*
 * Loads configuration texts the way a server start does and checks the settings, sites, listeners
 * and site choice that result. ServerSettings::configure runs the steps of a start; fact then
 * turns one setting into a string, so that one table of key and text pairs can check numbers,
 * lists, sites and MIME data alike. The log, the DNS cache, the MIME table and the file cache are
 * singletons shared by the whole process, so the fixture resets them between tests. The later
 * tests load a set of sites and query findSite, listenEndpoints and the lookup methods.
 */
#include "webserver/server_settings.h"

#include "foundation/config_file.h"
#include "foundation/dns_cache.h"
#include "foundation/system_log.h"
#include "tests/foundation/temp_folder.h"
#include "tests/webserver/system_log_capture.h"
#include "webserver/file_cache.h"
#include "webserver/mime_table.h"
#include "webserver/server_request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Facts = std::vector<std::pair<std::string, std::string>>;

// The separator goes in only once text holds something, so "a" and "b" with "," give "a,b", with
// none at either end.
std::string joined(const std::vector<std::string>& words, const char* separator = " ")
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

// Walks the table, not the configuration, so names come out in table order: "time date bogus"
// reads back as "date time". Index i of w3cFields belongs to row i of w3cFieldTable.
std::string w3cFieldNames(const sHTTPServerSettings& settings)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < w3cFieldTable.size(); ++i)
        if (settings.w3cFields()[i])
            names.emplace_back(w3cFieldTable[i].fieldName);
    return joined(names);
}

// An unknown name returns a text that no case expects, so a misspelled key fails its comparison
// instead of passing unnoticed. fact does the same.
std::string siteFact(const sHTTPWebSite& site, const std::string& what)
{
    if (what == "ServerPort")
        return std::to_string(site.serverPort());
    if (what == "ServerName")
        return site.serverName();
    if (what == "Server")
        return site.serverHeader();
    if (what == "DocumentRoot")
        return site.documentRoot().text();
    if (what == "DirectoryIndex")
        return joined(site.indexNames());
    if (what == "POST")
        return site.isMethodAllowed(httpMethodPost) ? "1" : "0";
    if (what == "Aliases") {
        std::vector<std::string> aliases;
        for (const auto& alias : site.aliases())
            aliases.push_back(alias.urlPrefix() + "=" + alias.filePath());
        return joined(aliases);
    }
    return "unknown fact " + what;
}

// One fact of the settings, named as the cases name it: a server key, "sites",
// "site:NAME.WHAT", "ext:EXTENSION" (its MIME type) or "action:TYPE".
std::string fact(const sHTTPServerSettings& s, const std::string& key)
{
    // Widening to int64_t lets sizes, counts, time spans and flags share one table; flags read as
    // 1 or 0. The last two entries come from singletons, not from s, because the configuration
    // takes effect there.
    const std::vector<std::pair<std::string, int64_t>> numbers = {
        {"MaxClients", s.maxClients()},
        {"TCPSndBufSize", s.tcpSndBufSize()},
        {"TCPRcvBufSize", s.tcpRcvBufSize()},
        {"TCPMaxSendChunkSize", s.tcpMaxSendChunkSize()},
        {"TCPMaxReceiveSize", s.tcpMaxReceiveSize()},
        {"MaxURLSize", s.maxUrlSize()},
        {"MaxMemoryCache", s.maxMemoryCache()},
        {"CGITimeOut", s.cgiTimeOut().count},
        {"LockOutAfterNumAuthFails", s.lockOutFailureCount()},
        {"LockOutForInterval", s.lockOutInterval().count},
        {"SeparateLogFiles", s.separateLogFiles()},
        {"EnableReverseLookups", s.enableReverseLookups()},
        {"UseGMT", s.useGMT()},
        {"LogDebugInfo", s.logDebugInfo()},
        {"ShowSiteNotFoundError", s.showSiteNotFoundError()},
        {"LogFormatType", s.logFormat()},
        {"DNSCacheTime", sXPDnsCache::instance()->getLifetime().count},
        {"LogLevel", sXPSystemLog::instance()->getLevel()},
    };
    for (const auto& [name, value] : numbers)
        if (name == key)
            return std::to_string(value);
    if (key == "LogFormatW3C")
        return w3cFieldNames(s);
    if (key == "sites") {
        std::vector<std::string> names;
        for (const auto& site : s.sites())
            names.push_back(site->name());
        return joined(names, ",");
    }
    if (key.rfind("site:", 0) == 0) {
        // In "site:b.ServerPort" the dot is at 6, so the name is the one character at 5 and the
        // fact starts at 7. In "site:.ServerPort" the name is empty and the default site is asked.
        // The first dot ends the name, so site names used in the cases must not hold one.
        const auto dot = key.find('.');
        const std::string name = key.substr(5, dot - 5);
        if (name.empty())
            return siteFact(s.defaultSite(), key.substr(dot + 1));
        for (const auto& site : s.sites())
            if (site->name() == name)
                return siteFact(*site, key.substr(dot + 1));
        return "no site " + name;
    }
    if (key.rfind("ext:", 0) == 0) {
        std::string type;
        // The result is ignored: with no type known the string is expected to be empty, which is
        // how a case checks that a built-in extension is gone.
        sHTTPMimeTable::instance()->typeOfExtension(key.substr(4), type);
        return type;
    }
    if (key.rfind("action:", 0) == 0) {
        std::string action;
        eactioninterface interface = actionInterfaceNone;
        sHTTPMimeTable::instance()->actionOf(key.substr(7), action, interface);
        // With no action the text begins with the space, hence the " 3" that some cases expect.
        return action + " " + std::to_string(interface);
    }
    return "unknown fact " + key;
}

// errorText counts even when result is rvOK: a duplicate extension is reported there although the
// start goes on.
struct sOutcome {
    ereturnvalue result;
    std::string errorText;
};

// Each test gets its own folder and settings, but the singletons outlive it, so SetUp and TearDown
// keep one test's configuration from reaching the next.
class ServerSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        logLevel = sXPSystemLog::instance()->getLevel();
        sHTTPMimeTable::instance()->loadDefaults();
    }

    void TearDown() override
    {
        sXPSystemLog* log = sXPSystemLog::instance();
        log->open("");
        log->setLevel(logLevel);
        log->setUseGMT(true);
        sXPDnsCache::instance()->setLifetime(sXPTimeSpanMinutes(30));
        sHTTPMimeTable::instance()->loadDefaults();
        // The sizes this test gave the cache go with it.
        sHTTPFileCache::destroyInstance();
    }

    // What a start does with the file: read it, apply it, resolve and check.
    sOutcome configure(const std::string& text)
    {
        const std::string path = folder / "lwws.conf";
        folder.writeFile("lwws.conf", text);
        sXPConfigFile config;
        std::string errorText;
        // Each step runs only if the one before returned rvOK, so the first failure is the result.
        // Only load and applyConfig receive errorText; when a later step fails, the text is what
        // applyConfig left, which the cases expect to be the path followed by ": ".
        ereturnvalue result = config.load(path, errorText);
        if (result == rvOK)
            result = settings.applyConfig(config, errorText);
        if (result == rvOK)
            result = settings.setServerRoot(sXPFilePath(folder.text()));
        if (result == rvOK)
            result = settings.checkSites();
        return {result, errorText};
    }

    TempFolder folder;
    // One object serves all configure calls of a test, so a new configuration has to bring back
    // the defaults: CGITimeOut is 1 after one case and must be 120 in the next, which sets it only
    // inside a site.
    sHTTPServerSettings settings;
    int32_t logLevel = 0;
};

// An absent key and a key set to 0 differ: TCPRcvBufSize is 0 by default, but the line
// "TCPRcvBufSize 0" is raised to the lower limit, 1024. A word that is not a number ends at the
// lower limit too, so "MaxClients abc" gives 1.
TEST_F(ServerSettings, ConfigurationFilesGiveTheirSettingsAndSites)
{
    // Sites start from the top-level keys. A site's own ServerPort or DirectoryIndex replaces the
    // inherited one, but its Alias lines are added, so site a has both /i and /j. A duplicate
    // extension keeps its first type and makes the start skip the Action and ActionInterface
    // lines.
    struct Case {
        const char* what;
        const char* file;
        // Pairs of a key for fact and the text it must give; {root} stands for the test's folder,
        // whose path is known only at run time.
        Facts facts;
    };
    // Buffer and cache sizes are multiplied by 1024 and then clamped: TCPRcvBufSize 64 gives
    // 65536, and TCPSndBufSize 2048 gives 2097152, cut to 1048576. The product needs more than 32
    // bits: TCPMaxReceiveSize 4194304 makes 4294967296, which would wrap to 0 instead of stopping
    // at 2147483647. MaxURLSize is not multiplied, so 31 stays 31.
    const Case cases[] = {
        {"defaults",
         "LogLevel INFO\n",
         {{"MaxClients", "150"},
          {"TCPSndBufSize", "0"},
          {"TCPRcvBufSize", "0"},
          {"TCPMaxSendChunkSize", "131072"},
          {"TCPMaxReceiveSize", "0"},
          {"MaxURLSize", "0"},
          {"MaxMemoryCache", "1048576"},
          {"CGITimeOut", "120"},
          {"LockOutAfterNumAuthFails", "5"},
          {"LockOutForInterval", "3600"},
          {"SeparateLogFiles", "1"},
          {"EnableReverseLookups", "0"},
          {"UseGMT", "0"},
          {"LogDebugInfo", "0"},
          {"ShowSiteNotFoundError", "1"},
          {"LogFormatType", "1"},
          {"LogFormatW3C",
           "date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes time-taken cs-version "
           "cs(Referer)"},
          {"DNSCacheTime", "30"},
          {"LogLevel", "6"},
          {"sites", ""},
          {"ext:htm", "text/html"}}},
        {"values below their ranges",
         "MaxClients 0\nTCPSndBufSize -4\nTCPRcvBufSize 0\nTCPMaxSendChunkSize 0\nTCPMaxReceiveSize 0\n"
         "MaxURLSize 0\nMaxMemoryCache 0\nCGITimeOut 0\nLockOutAfterNumAuthFails -2\nLockOutForInterval 0\n"
         "DNSCacheTime -1\n",
         {{"MaxClients", "1"},
          {"TCPSndBufSize", "1024"},
          {"TCPRcvBufSize", "1024"},
          {"TCPMaxSendChunkSize", "1024"},
          {"TCPMaxReceiveSize", "128"},
          {"MaxURLSize", "30"},
          {"MaxMemoryCache", "1024"},
          {"CGITimeOut", "1"},
          {"LockOutAfterNumAuthFails", "0"},
          {"LockOutForInterval", "1"},
          {"DNSCacheTime", "0"}}},
        {"values above their ranges, sizes multiplied without wrapping",
         "MaxClients 500000\nTCPSndBufSize 2048\nTCPMaxSendChunkSize 4194304\nTCPMaxReceiveSize 4194304\n"
         "MaxURLSize 99999999999\nMaxMemoryCache 2097152\nCGITimeOut 100000\nLockOutForInterval 99999999\n"
         "DNSCacheTime 99999\n",
         {{"MaxClients", "100000"},
          {"TCPSndBufSize", "1048576"},
          {"TCPMaxSendChunkSize", "1048576"},
          {"TCPMaxReceiveSize", "2147483647"},
          {"MaxURLSize", "2147483647"},
          {"MaxMemoryCache", "1048576000"},
          {"CGITimeOut", "86400"},
          {"LockOutForInterval", "31536000"},
          {"DNSCacheTime", "10080"}}},
        {"values in range, words that are not numbers",
         "MaxClients abc\nTCPRcvBufSize 64\nMaxMemoryCache 2048\nMaxURLSize 31\nCGITimeOut x\n",
         {{"MaxClients", "1"},
          {"TCPRcvBufSize", "65536"},
          {"MaxMemoryCache", "2097152"},
          {"MaxURLSize", "31"},
          {"CGITimeOut", "1"}}},
        {"first top-level occurrence only",
         "MaxClients 10\nMaxClients 20\n<WEBSITE a>\nMaxClients 30\nCGITimeOut 5\n</WEBSITE>\n",
         {{"MaxClients", "10"}, {"CGITimeOut", "120"}, {"sites", "a"}}},
        {"log keys",
         "LogFormatType ncsa\nLogFormatW3C time date bogus\nSeparateLogFiles off\nUseGMT yes\n"
         "ShowSiteNotFoundError 0\nEnableReverseLookups on\nLogDebugInfo true\nLogLevel debug\n",
         {{"LogFormatType", "0"},
          {"LogFormatW3C", "date time"},
          {"SeparateLogFiles", "0"},
          {"UseGMT", "1"},
          {"ShowSiteNotFoundError", "0"},
          {"EnableReverseLookups", "1"},
          {"LogDebugInfo", "1"},
          {"LogLevel", "7"}}},
        {"unknown log words",
         "LogFormatType Extended\nLogFormatW3C bogus words\nLogLevel loud\n",
         {{"LogFormatType", "1"},
          {"LogFormatW3C",
           "date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes time-taken cs-version "
           "cs(Referer)"},
          {"LogLevel", "0"}}},
        {"sites in name order inherit the top-level keys",
         "ServerPort 8080\nAlias /i icons\nDirectoryIndex index.htm\nServerTokens full\n"
         "<WEBSITE b>\nServerName b.test\n</WEBSITE>\n"
         "<WEBSITE a>\nServerPort 81\nAlias /j \\data\\jay\nDirectoryIndex one.htm two.htm\nAllowMethods POST\n"
         "ServerTokens plenty\n</WEBSITE>\n"
         "<website Admin>\nDocumentRoot /var/admin\nServerEmulation Apache\n</website>\n"
         "<Realm staff>\nuser bob\n</Realm>\n",
         {{"sites", "Admin,a,b"},
          {"site:.ServerPort", "8080"},
          {"site:b.ServerPort", "8080"},
          {"site:a.ServerPort", "81"},
          {"site:b.ServerName", "b.test"},
          {"site:b.DocumentRoot", "{root}/htdocs"},
          {"site:Admin.DocumentRoot", "/var/admin"},
          {"site:b.Aliases", "/i/={root}/icons/"},
          {"site:a.Aliases", "/i/={root}/icons/ /j/=/data/jay/"},
          {"site:b.DirectoryIndex", "index.htm"},
          {"site:a.DirectoryIndex", "one.htm two.htm"},
          {"site:a.POST", "1"},
          {"site:b.POST", "0"},
          {"site:a.Server", "Lunaweir Web Server/1.0.2 NT"},
          {"site:Admin.Server", "Apache/1.3.20 NT"}}},
        {"AddType lines replace the built-in types, the script type stays",
         "AddType text/a aa\nAddType text/b bb\n",
         {{"ext:htm", ""}, {"ext:aa", "text/a"}, {"ext:BB", "text/b"}, {"ext:wlw", "x-httpd-lunaweir"}}},
        {"an AddType line without extensions still clears the built-in types",
         "AddType text/foo\n",
         {{"ext:htm", ""}, {"ext:foo", ""}, {"ext:clw", "x-httpd-lunaweir"}}},
        {"actions and interfaces in file order",
         "Action text/html /usr/bin/first\nAction text/html \"/usr/local/my tools/conv\"\n"
         "ActionInterface text/html EXECL\nActionInterface text/html nonsense\n"
         "<WEBSITE a>\nAction image/png /bin/not-top-level\n</WEBSITE>\n",
         {{"action:text/html", "/usr/local/my tools/conv 1"},
          {"action:image/png", " 3"},
          {"action:x-httpd-lunaweir", "wlwinternalscript 3"}}},
        {"a duplicate extension skips the actions of this start",
         "AddType text/a x\nAddType text/b x\nAction text/a /bin/a\nActionInterface x-httpd-lunaweir EXE\n",
         {{"ext:x", "text/a"}, {"action:text/a", " 3"}, {"action:x-httpd-lunaweir", "wlwinternalscript 3"}}},
    };
    for (const auto& c : cases) {
        // A case may change the MIME types or the DNS lifetime for the whole process, and the next
        // would start from them. The log level is not reset here, so a case that checks LogLevel
        // also sets it.
        sHTTPMimeTable::instance()->loadDefaults();
        sXPDnsCache::instance()->setLifetime(sXPTimeSpanMinutes(30));
        const sOutcome outcome = configure(c.file);
        EXPECT_EQ(outcome.result, rvOK) << c.what << ": " << outcome.errorText;
        for (auto [key, expected] : c.facts) {
            // expected is a copy, so replacing the 6 characters of {root} leaves the case itself
            // untouched. The search runs again after each replacement to reach further
            // placeholders.
            for (auto at = expected.find("{root}"); at != std::string::npos; at = expected.find("{root}"))
                expected.replace(at, 6, folder.text());
            EXPECT_EQ(fact(settings, key), expected) << c.what << ": " << key;
        }
    }
}

// Separates failures that end the start from those that are only logged: an Admin document root
// that cannot be made gives rvFileError, while the same trouble with another site gives rvOK and a
// log line.
TEST_F(ServerSettings, BadConfigurationsAreReportedWithTheirFile)
{
    // Lives through the whole test, so text() may hold lines of earlier cases too. The expected
    // lines name different sites or extensions and cannot be mistaken for one another.
    const SystemLogCapture log;
    // A plain file where a folder is needed, so neither blocked/admin nor blocked/shop can be
    // created.
    folder.writeFile("blocked", "a file in the way");
    const std::string path = folder / "lwws.conf";
    struct Case {
        const char* what;
        const char* file;
        ereturnvalue result;
        std::string errorText;
        std::string logged;  // a line the system log must hold, or empty
    };
    const Case cases[] = {
        {"syntax error", "MaxClients 5\n<WEBSITE a>\nServerPort 81\n</Realm>\n", rvConfigError,
         path + ": line: 4 - Unexpected end of context found", ""},
        {"duplicate extension: logged, the start goes on", "AddType text/a x\nAddType text/b x\n", rvOK,
         path + ": Config error, duplicate MIME ext. Ext:x in text/b and text/a",
         "Config error, duplicate MIME ext.  {ERROR}  <Ext:x in text/b and text/a>"},
        {"a site without a document root", "<WEBSITE a>\nDocumentRoot \"\"\n</WEBSITE>\n", rvEmpty, path + ": ",
         ""},
        {"an Admin document root that cannot be made",
         "<WEBSITE Admin>\nDocumentRoot blocked/admin\n</WEBSITE>\n<WEBSITE z>\nServerPort 81\n</WEBSITE>\n",
         rvFileError, path + ": ",
         "Config error {CRITICAL}  <Web site: Admin, document root not found: " + folder.text() + "/blocked/admin>"},
        {"another site's document root that cannot be made",
         "<WEBSITE shop>\nDocumentRoot blocked/shop\n</WEBSITE>\n", rvOK, path + ": ",
         "<Web site: shop, document root not found: " + folder.text() + "/blocked/shop>"},
    };
    for (const auto& c : cases) {
        sHTTPMimeTable::instance()->loadDefaults();
        const sOutcome outcome = configure(c.file);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.errorText, c.errorText) << c.what;
        if (!c.logged.empty()) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.what;
        }
    }
}

// One lookup: what the client named in the Host header, and the local end of the connection it
// came in on. The two ports may differ, and the local one decides which sites are considered.
struct sSiteQuery {
    const char* hostName;  // empty: no Host header
    int hostPort;
    const char* localAddress;
    int localPort;
    const char* site;  // empty: none
};

// Sites without a ServerPort line are on port 80: shop, any, Beta and alpha. Of these, any has no
// ServerName line and catches hosts that the others do not name. On 8081, local is bound to one
// address and wild is not; Admin has 9727 to itself.
const char* const listenerConfig =
    "<WEBSITE Admin>\nServerPort 9727\nDocumentRoot admin\n</WEBSITE>\n"
    "<WEBSITE shop>\nServerName shop.test\n</WEBSITE>\n"
    "<WEBSITE any>\nServerAdmin ops@any.test\n</WEBSITE>\n"
    "<WEBSITE local>\nBindAddress 127.0.0.2\nServerPort 8081\n</WEBSITE>\n"
    "<WEBSITE wild>\nServerPort 8081\n</WEBSITE>\n"
    "<WEBSITE Beta>\nServerName same.test\n</WEBSITE>\n"
    "<WEBSITE alpha>\nServerName same.test\n</WEBSITE>\n";

// The local address and port select the candidates, and the Host chooses among them. With Host
// shop.test on local port 9727 the only candidate is Admin, so Admin answers although shop carries
// that name.
TEST_F(ServerSettings, FindSiteOnlyConsidersSitesOnTheConnectionsListener)
{
    ASSERT_EQ(configure(listenerConfig).result, rvOK);
    const sSiteQuery cases[] = {
        {"shop.test", 80, "127.0.0.1", 80, "shop"},
        {"", 80, "127.0.0.1", 80, "any"},
        {"elsewhere.test", 80, "127.0.0.1", 80, "any"},
        // Equal scores: the name that sorts first, upper case before lower.
        {"same.test", 80, "127.0.0.1", 80, "Beta"},
        // The Admin site answers only on its own port, whatever the Host says.
        {"127.0.0.1", 9727, "127.0.0.1", 80, "any"},
        {"admin", 9727, "127.0.0.1", 80, "any"},
        {"localhost", 9727, "127.0.0.2", 8081, "local"},
        {"shop.test", 80, "127.0.0.1", 9727, "Admin"},
        {"", 80, "127.0.0.1", 9727, "Admin"},
        // A site bound to an address is chosen only through that address.
        {"", 80, "127.0.0.2", 8081, "local"},
        {"", 80, "127.0.0.3", 8081, "wild"},
        {"127.0.0.2", 8081, "127.0.0.3", 8081, "wild"},
        // No site listens on the port.
        {"shop.test", 5555, "127.0.0.1", 5555, ""},
    };
    for (const auto& c : cases) {
        sHTTPServerRequest request;
        request.hostName = c.hostName;
        request.hostPort = c.hostPort;
        request.localAddress = c.localAddress;
        request.localPort = c.localPort;
        sHTTPWebSite stale;
        // Starts at a real site, so a failed lookup passes only if findSite sets the pointer to
        // null.
        sHTTPWebSite* site = &stale;
        const ereturnvalue result = settings.findSite(request, site);
        const std::string found = site != nullptr ? site->name() : "";
        EXPECT_EQ(result, *c.site != '\0' ? rvOK : rvNotFound);
        EXPECT_EQ(found, c.site) << "Host " << c.hostName << ":" << c.hostPort << " on " << c.localAddress << ":"
                                 << c.localPort;
    }
}

TEST_F(ServerSettings, ListenersFoldSpecificAddressesIntoAWildcard)
{
    ASSERT_EQ(configure(listenerConfig).result, rvOK);
    sHTTPListenEndpoints endpoints;
    settings.listenEndpoints(endpoints);
    std::vector<std::string> texts;
    for (const auto& endpoint : endpoints)
        texts.push_back(endpoint.address + ":" + std::to_string(endpoint.port));
    EXPECT_EQ(texts, (std::vector<std::string>{":80", ":8081", ":9727"}));

    // The wildcard listener serves the bound site too.
    settings.setListening("", 8081, true);
    sHTTPWebSite* site = nullptr;
    // Found although the site is written "local": the lookup ignores case.
    ASSERT_EQ(settings.siteByName("LOCAL", site), rvOK);
    EXPECT_TRUE(site->isListening());
    ASSERT_EQ(settings.siteByName("shop", site), rvOK);
    EXPECT_FALSE(site->isListening());
    EXPECT_EQ(settings.siteByName("nobody", site), rvNotFound);
    EXPECT_EQ(site, nullptr);

    std::string address = "stale";
    int32_t port = -1;
    EXPECT_EQ(settings.adminEndpoint(address, port), rvOK);
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, 9727);
}

TEST_F(ServerSettings, EndpointsOfBoundSitesAndTheAdminSite)
{
    ASSERT_EQ(configure("<WEBSITE Admin>\nBindAddress 127.0.0.1\nServerPort 9727\n</WEBSITE>\n"
                        "<WEBSITE a>\nBindAddress 127.0.0.2\nServerPort 80\n</WEBSITE>\n"
                        "<WEBSITE b>\nBindAddress 127.0.0.10\nServerPort 80\n</WEBSITE>\n"
                        "<WEBSITE c>\nBindAddress 127.0.0.2\nServerPort 80\n</WEBSITE>\n")
                  .result,
              rvOK);
    sHTTPListenEndpoints endpoints;
    settings.listenEndpoints(endpoints);
    std::vector<std::string> texts;
    for (const auto& endpoint : endpoints)
        texts.push_back(endpoint.address + ":" + std::to_string(endpoint.port));
    EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.10:80", "127.0.0.2:80", "127.0.0.1:9727"}));

    std::string address;
    int32_t port = 0;
    EXPECT_EQ(settings.adminEndpoint(address, port), rvOK);
    EXPECT_EQ(address + ":" + std::to_string(port), "127.0.0.1:9727");

    // One endpoint serves a and c, so a single call has to mark both and leave b alone.
    settings.setListening("127.0.0.2", 80, true);
    sHTTPWebSite* site = nullptr;
    for (const char* name : {"a", "c"}) {
        settings.siteByName(name, site);
        EXPECT_TRUE(site->isListening()) << name;
    }
    settings.siteByName("b", site);
    EXPECT_FALSE(site->isListening());

    EXPECT_EQ(settings.firstNonAdminSite(site), rvOK);
    EXPECT_EQ(site->name(), "a");
}

// A site named admin in lower case still counts as the Admin site, so with it alone there is no
// other site to find.
TEST_F(ServerSettings, WithoutAnAdminSiteOrOtherSites)
{
    ASSERT_EQ(configure("<WEBSITE admin>\nServerAdmin ops@admin.test\n</WEBSITE>\n").result, rvOK);
    sHTTPWebSite stale;
    sHTTPWebSite* site = &stale;
    EXPECT_EQ(settings.firstNonAdminSite(site), rvNotFound);
    EXPECT_EQ(site, nullptr);

    // A second configuration replaces the first: the admin site is gone, so adminEndpoint finds
    // none, and it has to clear both outputs.
    ASSERT_EQ(configure("MaxClients 3\n").result, rvOK);
    std::string address = "stale";
    int32_t port = 1;
    EXPECT_EQ(settings.adminEndpoint(address, port), rvNotFound);
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(settings.checkSites(), rvOK);
}

// With LogDebugInfo on, findSite logs its decision: the matched site on success, or an error line
// when no site listens on the port.
TEST_F(ServerSettings, DebugLinesTellTheSiteChoice)
{
    const SystemLogCapture log;
    ASSERT_EQ(configure("LogDebugInfo on\n<WEBSITE any>\nServerAdmin ops@any.test\n</WEBSITE>\n").result, rvOK);
    sHTTPWebSite* site = nullptr;
    sHTTPServerRequest request;
    request.localAddress = "127.0.0.1";
    request.localPort = 80;
    EXPECT_EQ(settings.findSite(request, site), rvOK);
    request.hostName = "x.test";
    request.hostPort = 81;
    // An empty local address is written as {Any}, just as the missing Host of the first request is
    // written as {Missing}.
    request.localAddress = "";
    request.localPort = 81;
    EXPECT_EQ(settings.findSite(request, site), rvNotFound);

    const std::string logged = log.text();
    EXPECT_NE(logged.find("Debug Connection {INFO}  <Request: port: 80, Host: {Missing}, Local IP: 127.0.0.1. "
                          "Matched web site: any>"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Debug Connection Error {INFO}  <Request: port: 81, Host: x.test, Local IP: {Any}>"),
              std::string::npos)
        << logged;
}

}  // namespace
