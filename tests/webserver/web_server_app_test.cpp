/*
 * Tests the server application object with its registry and runtime directories moved into a
 * temporary folder. The tests cover how the admin site's port passes between the configuration and
 * the registry, how path settings with backslashes are read, and what the queries answer when no
 * server is running. The application and its helpers are process-wide, so they are destroyed after
 * each test and the next one starts with new ones.
 */
#include "webserver/web_server_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/config_file.h"
#include "foundation/registry.h"
#include "foundation/system_log.h"
#include "platform/os_registry.h"
#include "tests/foundation/temp_folder.h"

namespace {

class WebServerAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("LWWS_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        ::setenv("LWWS_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        // Has to follow the variables above, so that the key is made in the test's own registry
        // folder.
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        app = sHTTPWebServerApp::instance();
    }
    void TearDown() override
    {
        // Without this the next test would get an application that still refers to this test's
        // folder.
        sHTTPWebServerApp::destroyInstance();
        destroyServerSingletons();
    }
    void loadConfig(sXPConfigFile& config, const std::string& adminPort)
    {
        // The port is given twice, so that a replacement which reaches only the first value is
        // noticed.
        folder.writeFile("lwws.conf", "<WEBSITE Admin>\nServerPort " + adminPort + "\nServerPort " + adminPort +
                                          "\n</WEBSITE>\n");
        std::string errorText;
        ASSERT_EQ(config.load(folder / "lwws.conf", errorText), rvOK) << errorText;
    }
    // index picks one of the repeated ServerPort values, counted from 0.
    std::string adminPortIn(const sXPConfigFile& config, int index = 0)
    {
        std::string value;
        config.getTypeSetting("WEBSITE", "Admin", "ServerPort", value, false, index);
        return value;
    }
    TempFolder folder;
    sHTTPWebServerApp* app = nullptr;
};

TEST_F(WebServerAppTest, StoredAdminPortReplacesTheFilesWithoutCountingAsAnEdit)
{
    sXPConfigFile config;
    loadConfig(config, "9727");
    EXPECT_FALSE(app->applyAdminPort(config));  // no port stored yet
    sXPConfigFile saved;
    loadConfig(saved, "8080");
    ASSERT_TRUE(app->storeAdminPort(saved));

    // Brings back the file's port, which now differs from the stored 8080.
    loadConfig(config, "9727");
    EXPECT_TRUE(app->applyAdminPort(config));
    EXPECT_EQ(adminPortIn(config, 0), "8080");
    EXPECT_EQ(adminPortIn(config, 1), "8080");
    // The replaced port must not mark the configuration as changed by a user.
    EXPECT_FALSE(config.edited());
    EXPECT_FALSE(app->applyAdminPort(config));  // already the same
}

TEST_F(WebServerAppTest, StoreAdminPortTakesOnlyNewPositiveNumbers)
{
    struct Case {
        std::string filePort;
        bool stored;
        std::uint32_t registry;
    };
    // The rows share one registry and build on each other: 9000 is stored once, survives the
    // repeat and the three bad values, and gives way only to 9001.
    const Case cases[] = {
        {"9000", true, 9000}, {"9000", false, 9000},  // the same again: nothing new
        {"0", false, 9000},   {"-5", false, 9000},
        {"abc", false, 9000}, {"9001", true, 9001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filePort);
        sXPConfigFile config;
        loadConfig(config, c.filePort);
        EXPECT_EQ(app->storeAdminPort(config), c.stored);
        std::uint32_t value = 0;
        // Read from the registry directly, so the check does not rest on the application's own
        // answer.
        EXPECT_TRUE(regReadDword(lwwsRegistryKey, value, regValueAdminSitePort));
        EXPECT_EQ(value, c.registry);
    }
    sXPConfigFile noAdmin;
    EXPECT_FALSE(app->storeAdminPort(noAdmin));
}

TEST_F(WebServerAppTest, ServerRootAndLogPathTakeBackslashesAsSeparators)
{
    // The expected paths are always the form with slashes, whichever form the file used.
    const std::string root = folder.text();
    std::string windowsRoot = root;
    std::replace(windowsRoot.begin(), windowsRoot.end(), '/', '\\');
    struct Case {
        std::string what;
        std::string file;
        std::string serverRoot;
        std::string logsDir;
    };
    const Case cases[] = {
        {"slashes", "ServerRoot " + root + "\nLogPath " + root + "/journal\n", root, root + "/journal"},
        {"backslashes", "ServerRoot " + windowsRoot + "\nLogPath " + windowsRoot + "\\journal\n", root,
         root + "/journal"},
        {"a relative log path with backslashes", "ServerRoot " + windowsRoot + "\nLogPath logs\\deep\\er\n", root,
         root + "/logs/deep/er"},
    };
    // Set once; each row rewrites the file and loads it again, so a later row also has to replace
    // the earlier paths.
    app->setConfigPath(folder / "lwws.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.writeFile("lwws.conf", c.file);
        EXPECT_EQ(app->loadConfig(), rvOK);
        EXPECT_EQ(app->getServerRoot().text(), c.serverRoot);
        EXPECT_EQ(app->getLogsDir().text(), c.logsDir);
    }
    // Leaves the log without an output before the temporary folder goes away.
    sXPSystemLog::instance()->open("");
}

TEST_F(WebServerAppTest, QueriesOutsideAPass)
{
    sXPDateTime started;
    // Filled with the current time first, so a blank value afterwards proves that the call cleared
    // it.
    started.setNow();
    EXPECT_EQ(app->startTime(started), rvOK);
    EXPECT_TRUE(started.isBlank());
    EXPECT_EQ(app->siteStatus("Nowhere"), rvNotFound);
    EXPECT_TRUE(app->keepRunning());
    EXPECT_EQ(app->configFileName(), "lwws.conf");
    EXPECT_EQ(app->scriptHost(), nullptr);  // no script link registered
    std::map<std::string, int> stats;
    // An entry from before must be gone afterwards: the map is refilled, not added to.
    stats["stale"] = 1;
    EXPECT_EQ(app->collectStats(stats), rvOK);
    EXPECT_EQ(stats.count("stale"), 0u);
    EXPECT_EQ(stats.count("CacheMemSize"), 1u);
    EXPECT_EQ(stats.count("numRequests"), 1u);
    app->readOsVersion();
    EXPECT_TRUE(app->isWindowsNT());
}

}  // namespace
