/*
 * Runs the real server program as an operating system service and watches it from outside through
 * the service manager, the registry, its log and its console output. The fixture writes the server
 * root to the registry before a test and stops and deletes the service afterwards. Tests install
 * with -i, start and control the service through the manager, and uninstall with -u. State changes
 * happen in another process, so they are polled for rather than expected at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/registry.h"
#include "platform/os_last_error.h"
#include "platform/os_registry.h"
#include "platform/os_service_manager.h"
#include "tests/webserver/server_process_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kService = "LunaweirWebServer";

class ServiceProcessTest : public ServerRootFixture {
protected:
    void SetUp() override
    {
        ServerRootFixture::SetUp();
        // A service starts without arguments: it finds its root in the registry.
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        // The terminator is added by hand because a registry string is stored with its closing
        // null, which the length of a std::string does not count.
        std::string root_ = root.text();
        root_.push_back('\0');
        ASSERT_TRUE(sOSRegistry::writeValue(lwwsRegistryKey, regValueServerRoot, {regSz, root_}));
        ASSERT_EQ(manager.open(true), 0);
    }
    void TearDown() override
    {
        // Never leave a service behind.
        sOSServiceStatus status;
        // Also reached when an assertion ended the test early, so the service may be running,
        // stopped or already removed. Only one with a process is stopped, and the wait lets it end
        // before the deletion.
        if (manager.queryStatus(kService, status) == 0 && status.processId != 0) {
            manager.controlService(kService, osServiceControlStop, status);
            eventually([&] { return state() == osServiceStopped; });
        }
        manager.deleteService(kService);
    }

    // Runs lwwserv with the arguments to its end; its output and exit code.
    std::pair<std::string, int> run(const std::vector<std::string>& args)
    {
        ServerProcess program;
        // EXPECT and not ASSERT, as ASSERT needs a function that returns void. The output is read
        // after the exit so that it is complete.
        EXPECT_TRUE(program.start(args, root / "cmd.txt"));
        const int code = program.waitExit(30s);
        return {program.output(), code};
    }
    std::uint32_t state()
    {
        sOSServiceStatus status;
        // 0 stands for a service that cannot be queried, for instance one that is not installed.
        return manager.queryStatus(kService, status) == 0 ? status.currentState : 0;
    }
    std::uint32_t runAsService()
    {
        // 99 is neither value the tests expect, so a read that leaves it untouched fails the
        // comparison.
        std::uint32_t value = 99;
        regReadDword(lwwsRegistryKey, value, regValueRunAsService);
        return value;
    }

    sOSServiceManager manager;
};

TEST_F(ServiceProcessTest, InstallStartRestartStopAndUninstall)
{
    EXPECT_EQ(run({"-i"}), std::make_pair(std::string("LW Web Server installed.\n"), 0));
    // Installing sets this registry value to 1, and uninstalling sets it back to 0 further down.
    EXPECT_EQ(runAsService(), 1u);
    EXPECT_EQ(run({"-i"}), std::make_pair(std::string("CreateService failed - The specified service already "
                                                      "exists. (0x431)\nOperation Failure\n"),
                                          1));
    EXPECT_EQ(state(), osServiceStopped);

    ASSERT_EQ(manager.startService(kService), 0);
    ASSERT_TRUE(eventually([&] { return state() == osServiceRunning; }));
    EXPECT_TRUE(logShows("Service started")) << log();
    sOSServiceStatus status;
    EXPECT_EQ(manager.startService(kService), osErrorServiceAlreadyRunning);

    // The restart control runs a new pass; the service stays reported running.
    ASSERT_TRUE(repeatUntil([&] { EXPECT_EQ(manager.controlService(kService, osServiceControlRestart, status), 0); },
                            [&] { return countOf(log(), "Service started") >= 2; }))
        << log();
    // At least one, not exactly one: the restart control may have been sent more than once before
    // the second start showed in the log.
    EXPECT_GE(countOf(log(), "Service stopped"), 1u);
    EXPECT_TRUE(eventually([&] { return state() == osServiceRunning; }));

    ASSERT_TRUE(eventually([&] { return state() == osServiceRunning; }));
    // The result of the control is not checked, because a repeat can reach a service that is
    // already stopping or stopped; the state decides.
    ASSERT_TRUE(repeatUntil([&] { manager.controlService(kService, osServiceControlStop, status); },
                            [&] { return state() == osServiceStopped; }));
    EXPECT_TRUE(logShows("Service stopped", 2)) << log();
    EXPECT_EQ(manager.controlService(kService, osServiceControlStop, status), osErrorServiceNotActive);

    // Uninstall stops a running service first.
    ASSERT_EQ(manager.startService(kService), 0);
    ASSERT_TRUE(eventually([&] { return state() == osServiceRunning; }));
    // At once: running is reported before the run loop begins, and the stop
    // must still end the pass.
    const auto [text, code] = run({"-u"});
    EXPECT_EQ(code, 0);
    // Just the start and the end of the output are compared, which leaves room for what is printed
    // while the stop is awaited. The size check comes first because the unsigned subtraction below
    // would wrap on a shorter text.
    EXPECT_EQ(text.rfind("Stopping LW Web Server.", 0), 0u) << text;
    const std::string tail = "\nLW Web Server stopped.\nLW Web Server removed.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(runAsService(), 0u);
    EXPECT_EQ(manager.openService(kService), osErrorServiceDoesNotExist);

    EXPECT_EQ(run({"-u"}), std::make_pair(std::string("OpenService failed - The specified service does not exist "
                                                      "as an installed service. (0x424)\nOperation Failure\n"),
                                          1));
}

TEST_F(ServiceProcessTest, UninstallOfAStoppedServiceOnlyRemovesIt)
{
    ASSERT_EQ(run({"-i"}).second, 0);
    // The exact match shows that no stopping lines are printed when nothing runs.
    EXPECT_EQ(run({"-u"}), std::make_pair(std::string("LW Web Server removed.\n"), 0));
}

TEST_F(ServiceProcessTest, ServiceWhoseStartFailsIsReportedStopped)
{
    ASSERT_EQ(run({"-i"}).second, 0);
    // A closing tag without its opening one makes the configuration unreadable, so the start fails
    // inside the service.
    root.writeFile("conf/lwws.conf", "</WEBSITE>\n");
    // Succeeds all the same: it reports that the service was launched, while the failure shows
    // later as the stopped state.
    ASSERT_EQ(manager.startService(kService), 0);
    EXPECT_TRUE(eventually([&] { return state() == osServiceStopped; }));
    sOSServiceStatus status;
    ASSERT_EQ(manager.queryStatus(kService, status), 0);
    // The exit code stays 0 even though the start failed, so a caller learns of it from the state
    // and not from this code.
    EXPECT_EQ(status.exitCode, 0u);
    EXPECT_EQ(status.processId, 0);
}

}  // namespace
