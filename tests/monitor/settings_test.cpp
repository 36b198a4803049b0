/*
 * Checks how the monitor's choices travel from the registry into the application and back, and how
 * the autostart entry follows them. firstTickSetup or loadSettings reads the values, so a test has
 * to set them beforehand. A flip marks the settings as dirty, and saveSettings or shutdown then
 * writes them and adjusts the entry. The remaining tests cover the paths derived from the server
 * root and the program's strings.
 */
#include "tests/monitor/monitor_fixture.h"

namespace {

using MonitorSettingsTest = MonitorTest;

TEST_F(MonitorSettingsTest, FirstRunWritesTheChoicesAndTheRunEntryAtExit)
{
    setText(regValueServerRoot, root);  // no "firstTimeRun": a first run
    // Keeps the first tick from launching a server, and is also a value that differs from the
    // default written for startOnBootup.
    setDword("startOnMonitor", 0);
    app->firstTickSetup();
    EXPECT_TRUE(app->settingsDirty());
    EXPECT_EQ(app->monitorExePath().text(), root + "/bin/lwwsmon");
    app->shutdown();

    EXPECT_FALSE(app->settingsDirty());
    std::uint32_t value = 9;
    // startOnBootup was never set, so its 1 is the default written out. startOnMonitor keeps the 0
    // it was read with, and firstTimeRun becomes 0 so that the next start is no first run.
    for (auto [name, expected] : {std::pair{"startOnBootup", 1u}, {"startOnMonitor", 0u}, {"firstTimeRun", 0u}}) {
        ASSERT_TRUE(dword(name, value)) << name;
        EXPECT_EQ(value, expected) << name;
    }
    const std::string entry = readFile(autostartFile());
    // The line breaks around the text make sure that Exec fills a line of its own, with the path
    // in quotes.
    EXPECT_NE(entry.find("\nExec=\"" + root + "/bin/lwwsmon\"\n"), std::string::npos) << entry;
    struct stat st {};
    ASSERT_EQ(::stat(autostartFile().c_str(), &st), 0);
    // The mask picks the write permission for others, which the entry must not grant, since it
    // names a program run at login.
    EXPECT_EQ(st.st_mode & 0002, 0u);
}

TEST_F(MonitorSettingsTest, RunEntryFollowsStartOnBootup)
{
    struct Case {
        const char* name;
        const char* existing;  // null: no entry before
        bool startOnBootup;
        bool entryAfter;
        const char* contentAfter;  // null: not checked
    };
    const Case cases[] = {
        {"another path is kept", "[Desktop Entry]\nExec=/elsewhere/lwwsmon\n", true, true,
         "[Desktop Entry]\nExec=/elsewhere/lwwsmon\n"},
        {"an entry without Exec is replaced", "[Desktop Entry]\n", true, true, nullptr},
        {"not chosen removes it", "[Desktop Entry]\nExec=/elsewhere/lwwsmon\n", false, false, nullptr},
        {"not chosen and absent stays absent", nullptr, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(autostartFile());
        if (c.existing != nullptr)
            writeFile(autostartFile(), c.existing);
        makeApplication(osPlatformWithServices);
        registerRoot();
        app->firstTickSetup();
        // The first flip marks the settings as changed, so that saving does its work even if the
        // choice ends where it began. Starting from true, a wanted true takes two flips and a
        // wanted false takes one.
        app->flipStartOnBootup();
        if (app->startOnBootup() != c.startOnBootup)
            app->flipStartOnBootup();
        EXPECT_TRUE(app->saveSettings());
        EXPECT_EQ(std::filesystem::exists(autostartFile()), c.entryAfter);
        // The entry with another path must come through unchanged to the byte; for the replaced
        // one it is enough that it now has an Exec line.
        if (c.contentAfter != nullptr) {
            EXPECT_EQ(readFile(autostartFile()), c.contentAfter);
        } else if (c.entryAfter) {
            EXPECT_NE(readFile(autostartFile()).find("Exec="), std::string::npos);
        }
        app->shutdown();
    }
}

TEST_F(MonitorSettingsTest, ChoicesAreWrittenOnlyWhenChanged)
{
    registerRoot();
    app->firstTickSetup();
    EXPECT_FALSE(app->settingsDirty());
    EXPECT_FALSE(app->startOnMonitor());
    // Flipping twice leaves the choice as it was, yet it is written at exit.
    app->flipStartOnBootup();
    app->flipStartOnBootup();
    EXPECT_TRUE(app->settingsDirty());
    // Removing the value shows that the save writes it again, and so that a change is remembered
    // as such even when the choices are equal to those read.
    ASSERT_TRUE(sOSRegistry::deleteValue(lwwsRegistryKey, "firstTimeRun"));
    app->shutdown();
    std::uint32_t value = 9;
    EXPECT_TRUE(dword("firstTimeRun", value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(dword("startOnMonitor", value));
    EXPECT_EQ(value, 0u);
}

TEST_F(MonitorSettingsTest, ValuesOfAnotherTypeLeaveTheDefaults)
{
    // The port and startOnBootup are stored as text where numbers are expected, so they are passed
    // over and 9727 and true remain. The flag 7 has the right type, and any value but 0 counts as
    // true.
    setText(regValueAdminSitePort, "8081");
    setText("startOnBootup", "0");
    setDword(regValueRunAsService, 7);
    EXPECT_TRUE(app->loadSettings(true, false));
    EXPECT_EQ(app->adminSitePort(), 9727);
    EXPECT_TRUE(app->startOnBootup());
    EXPECT_TRUE(app->runAsService());

    // Reading the port alone leaves the service flag as read before.
    setDword(regValueAdminSitePort, 8081);
    setDword(regValueRunAsService, 0);
    // With the first argument false, the second decides whether the service flag is read. The port
    // becomes 8081 both times, but the flag turns false only in the later call.
    EXPECT_TRUE(app->loadSettings(false, false));
    EXPECT_EQ(app->adminSitePort(), 8081);
    EXPECT_TRUE(app->runAsService());
    EXPECT_TRUE(app->loadSettings(false, true));
    EXPECT_FALSE(app->runAsService());
}

TEST_F(MonitorSettingsTest, ServerRootOfEveryTextTypeIsReadWhole)
{
    // The path has 301 characters, the slash included, and has to come back uncut for each of the
    // three text types.
    const std::string longRoot = "/" + std::string(300, 'r');
    for (std::uint32_t type : {regSz, regExpandSz, regMultiSz}) {
        makeApplication(osPlatformWithServices);
        setText(regValueServerRoot, longRoot, type);
        ASSERT_TRUE(app->loadSettings(true, false));
        EXPECT_EQ(app->serverRoot().text(), longRoot) << type;
    }
}

// With no root in the registry, the folder above the monitor's bin folder is taken as root, and
// the paths of server, configuration and monitor are built from it.
TEST_F(MonitorSettingsTest, WithoutServerRootTheMonitorsFolderGivesIt)
{
    setDword("firstTimeRun", 0);
    setDword("startOnMonitor", 0);
    EXPECT_TRUE(app->firstTickSetup());
    EXPECT_EQ(app->serverRoot().text(), root);
    EXPECT_EQ(app->serverExePath().text(), root + "/bin/lwwserv");
    EXPECT_EQ(app->configFilePath().text(), root + "/conf/lwws.conf");
    EXPECT_EQ(app->monitorExePath().text(), root + "/bin/lwwsmon");
}

TEST_F(MonitorSettingsTest, WithoutTheKeyNothingIsFoundAndTheTrayShowsNotRunning)
{
    std::filesystem::remove_all(folder / "registry");
    // The empty folder is put back, so that the key is missing but the registry's place is still
    // there.
    std::filesystem::create_directories(folder / "registry");
    EXPECT_FALSE(app->firstTickSetup());
    // Setup counts as done even though it failed, so a later tick does not go through it again.
    EXPECT_TRUE(app->initialised());
    EXPECT_TRUE(app->serverExePath().text().empty());
    EXPECT_EQ(app->computeDisplayState(), dsNotRunning);
    // A second call only reads the settings again.
    EXPECT_TRUE(app->firstTickSetup());
}

TEST_F(MonitorSettingsTest, StringsAreCutAndMissingOnesReadXXXX)
{
    const std::string longText(120, 'x');
    const sMonStringResource strings[] = {{121, longText}, {122, "done"}};
    sMonProgramInstance instance;
    instance.strings = strings;
    instance.modulePath = "/opt/lwws/bin/lwwsmon";
    app->loadStrings(instance);
    // A string of 120 characters is cut to 99. Number 210 is one the application knows but was not
    // given, so it reads "XXXX"; 4711 is not known at all and gives an empty text.
    EXPECT_EQ(app->string(121), std::string(99, 'x'));
    EXPECT_EQ(app->string(122), "done");
    EXPECT_EQ(app->string(210), "XXXX");
    EXPECT_EQ(app->string(4711), "");
    EXPECT_EQ(app->ownModulePath(), "/opt/lwws/bin/lwwsmon");
}

TEST_F(MonitorSettingsTest, AMonitorThatMayNotWriteStaysDirty)
{
    // Permission bits do not hold back the superuser, so the save would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anything";
    registerRoot();
    app->firstTickSetup();
    app->flipStartOnMonitor();
    ::chmod((folder / "registry/software/lunaweir").c_str(), 0555);
    ::chmod((folder / "registry/software/lunaweir/lwws.key").c_str(), 0444);
    EXPECT_FALSE(app->saveSettings());
    // The changes stay marked after a failed save, so a later one still has something to write.
    EXPECT_TRUE(app->settingsDirty());
    ::chmod((folder / "registry/software/lunaweir").c_str(), 0755);
}

}  // namespace
