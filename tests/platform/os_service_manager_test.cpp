/*
 * Tests a service manager that keeps its services in a directory, and the dispatcher a service
 * process uses to connect to it. Calls return 0 or an error number. The fixture opens the manager
 * on a temporary directory, and tests then create services there, query or start them, or write
 * their status files by hand to imitate a crash.
 */
#include "platform/os_service_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os_last_error.h"
#include "tests/foundation/temp_folder.h"

namespace {

class ServiceManagerTest : public ::testing::Test {
protected:
    // The directory variable is set before open, which creates the nested db/services. The service
    // name is cleared because the dispatcher test sets it in this same process.
    void SetUp() override
    {
        ::setenv("LWWS_SERVICE_DIR", (folder / "db/services").c_str(), 1);
        ::unsetenv("LWWS_SERVICE_NAME");
        ASSERT_EQ(manager.open(true), 0);
    }
    // Leaves startType at its default, which the first test expects to read back as
    // osServiceAutoStart.
    sOSServiceConfig config(const std::string& name, const std::string& program = "/bin/true")
    {
        sOSServiceConfig c;
        c.name = name;
        c.displayName = "Display " + name;
        c.programPath = program;
        return c;
    }

    // Declared before manager, so it is destroyed after it and the directory outlasts the open
    // manager.
    TempFolder folder;
    sOSServiceManager manager;
};

TEST_F(ServiceManagerTest, InstallsQueriesAndRemovesServices)
{
    EXPECT_TRUE(std::filesystem::is_directory(folder / "db/services"));
    EXPECT_EQ(manager.openService("Web"), osErrorServiceDoesNotExist);
    ASSERT_EQ(manager.createService(config("Web")), 0);
    EXPECT_EQ(manager.createService(config("WEB")), osErrorServiceExists);  // names compare without case
    // The error is both returned and kept as the last error.
    EXPECT_EQ(osLastError(), osErrorServiceExists);
    EXPECT_EQ(manager.openService("web"), 0);

    sOSServiceConfig read;
    ASSERT_EQ(manager.readConfig("Web", read), 0);
    EXPECT_EQ(read.displayName, "Display Web");
    EXPECT_EQ(read.programPath, "/bin/true");
    EXPECT_EQ(read.startType, osServiceAutoStart);

    sOSServiceStatus status;
    ASSERT_EQ(manager.queryStatus("Web", status), 0);
    EXPECT_EQ(status.currentState, osServiceStopped);
    EXPECT_EQ(status.processId, 0);
    EXPECT_EQ(manager.controlService("Web", osServiceControlStop, status), osErrorServiceNotActive);

    ASSERT_EQ(manager.deleteService("Web"), 0);
    EXPECT_EQ(manager.openService("Web"), osErrorServiceDoesNotExist);
    EXPECT_EQ(manager.deleteService("Web"), osErrorServiceDoesNotExist);
}

// A service's name becomes a directory name below db/services, so a separator or a dot name would
// lead to some other place.
TEST_F(ServiceManagerTest, RefusesNamesThatAreNotOneComponent)
{
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.createService(config(name)), osErrorInvalidServiceName);
    }
}

TEST_F(ServiceManagerTest, RecordWithoutALockHolderReadsStopped)
{
    ASSERT_EQ(manager.createService(config("Web")), 0);
    // What a service that crashed while running leaves behind.
    std::ofstream(folder / "db/services/web/status") << "currentState 4\ncontrolsAccepted 1\nprocessId 1\n";
    // The lock file exists but no process holds a lock on it. That must outweigh the status
    // record, whose process id 1 belongs to a process that is always running on Linux, so looking
    // for a live process would not be enough.
    std::ofstream(folder / "db/services/web/lock") << "";
    sOSServiceStatus status;
    ASSERT_EQ(manager.queryStatus("Web", status), 0);
    EXPECT_EQ(status.currentState, osServiceStopped);
    EXPECT_EQ(status.processId, 0);
    EXPECT_EQ(manager.controlService("Web", osServiceControlStop, status), osErrorServiceNotActive);
}

// Quick exits at once and Missing cannot be run at all, yet both installs succeed, as the program
// is not checked until the start. Both starts report the time-out error, and the five second limit
// shows that the manager notices the failure early.
TEST_F(ServiceManagerTest, StartOfAProgramThatNeverConnectsFailsWithoutWaitingLong)
{
    ASSERT_EQ(manager.createService(config("Quick", "/bin/true")), 0);
    ASSERT_EQ(manager.createService(config("Missing", (folder / "no-such-program").c_str())), 0);
    for (const char* name : {"Quick", "Missing"}) {
        SCOPED_TRACE(name);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(manager.startService(name), osErrorServiceRequestTimeout);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    }
}

TEST_F(ServiceManagerTest, DispatcherRefusesAProcessTheManagerDidNotStart)
{
    bool ran = false;
    // No service name is in the environment here; the next call has one, but for another service.
    // Both are refused without running the body.
    EXPECT_EQ(sOSServiceDispatcher::run("Web", [&] { ran = true; }), osErrorFailedServiceControllerConnect);
    ::setenv("LWWS_SERVICE_NAME", "Other", 1);
    EXPECT_EQ(sOSServiceDispatcher::run("Web", [&] { ran = true; }), osErrorFailedServiceControllerConnect);
    EXPECT_FALSE(ran);
    sOSServiceStatus status;
    // No run has connected, so there is no service whose status could be set.
    EXPECT_NE(sOSServiceDispatcher::setStatus(status), 0);
}

}  // namespace
