#pragma once

#include "foundation/registry.h"
#include "monitor/monitor_application.h"
#include "monitor/monitor_window.h"
#include "platform/os_registry.h"
#include "platform/os_service_manager.h"
#include "tests/foundation/temp_folder.h"
#include "tests/monitor/fake_monitor_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// A system of a chosen family.
class FakeSystemInfo : public sMonSystemInfo {
public:
    explicit FakeSystemInfo(std::uint32_t platformId) : platformId_(platformId) {}
    bool readVersion(sOSVersion& version) override
    {
        version = {6, 1, 7601, platformId_};
        return true;
    }

private:
    std::uint32_t platformId_;
};

// A service manager that records each call and answers as told.
class FakeServiceManager : public sMonServiceManager {
public:
    bool accepts = true;
    std::uint32_t state = osServiceStopped;
    std::vector<std::string> calls;

    bool queryState(const std::string& name, std::uint32_t& current) override
    {
        calls.push_back("query " + name);
        current = state;
        return accepts;
    }
    bool start(const std::string& name) override
    {
        calls.push_back("start " + name);
        return accepts;
    }
    bool control(const std::string& name, std::uint32_t code) override
    {
        calls.push_back("control " + name + " " + std::to_string(code));
        return accepts;
    }
};

// Each test has empty registry, runtime, service and autostart folders and a
// server root whose bin/lwwserv is the stub server; the application object is
// made fresh, on the fake window system, in the family with services. The
// folders keep their paths for the whole test program, since children get
// the environment as the program first copied it.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            fs::remove_all(entry.path());
        root = folder / "root";
        for (const char* name : {"registry", "services", "autostart", "root/bin", "root/conf"})
            fs::create_directories(folder / name);
        ::mkdir((folder / "runtime").c_str(), 0700);
        ::setenv("LWWS_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        ::setenv("LWWS_SERVICE_DIR", (folder / "services").c_str(), 1);
        ::setenv("LWWS_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        ::setenv("LWWS_AUTOSTART_DIR", (folder / "autostart").c_str(), 1);
        ::setenv("LWWS_STUB_REPORT", (folder / "stub.report").c_str(), 1);
        fs::copy_file(LWWS_MONITOR_SERVER_STUB, root + "/bin/lwwserv");
        writeFile(root + "/bin/lwwsmon", "monitor");
        writeFile(root + "/conf/lwws.conf", "# configuration\n");
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        makeApplication(osPlatformWithServices);
    }

    void TearDown() override
    {
        sMonApplication::destroyInstance();
        // Never leave a stub server behind.
        if (const int pid = stubPid(); pid > 0)
            ::kill(pid, SIGKILL);
    }

    void makeApplication(std::uint32_t platformId)
    {
        sMonApplication::destroyInstance();
        app = sMonApplication::instance();
        app->setUi(&ui);
        app->setSystemInfo(std::make_unique<FakeSystemInfo>(platformId));
        auto manager = std::make_unique<FakeServiceManager>();
        services = manager.get();
        app->setServiceManager(std::move(manager));
        app->readOsVersion();
        app->loadStrings(program());
    }

    // The monitor as if it were root/bin/lwwsmon.
    sMonProgramInstance program() const
    {
        sMonProgramInstance instance;
        instance.modulePath = root + "/bin/lwwsmon";
        return instance;
    }

    static void writeFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void setDword(std::string_view name, std::uint32_t value)
    {
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, value, name));
    }
    static void setText(std::string_view name, std::string text, std::uint32_t type = regSz)
    {
        text.push_back('\0');
        ASSERT_TRUE(sOSRegistry::writeValue(lwwsRegistryKey, name, {type, text}));
    }
    static bool dword(std::string_view name, std::uint32_t& value)
    {
        return regReadDword(lwwsRegistryKey, value, name);
    }
    // The registry as an earlier run left it for this root; the server is
    // started with the monitor only when asked.
    void registerRoot(bool startServer = false)
    {
        setText(regValueServerRoot, root);
        setDword("firstTimeRun", 0);
        setDword("startOnMonitor", startServer ? 1 : 0);
    }

    std::string autostartFile() const { return folder / "autostart/LWWebServer.desktop"; }

    // What the stub server reported when it started (empty until then).
    std::string stubReport() const { return readFile(folder / "stub.report"); }
    int stubPid() const
    {
        std::istringstream report(stubReport());
        std::string word;
        int pid = 0;
        report >> word >> pid;
        return word == "pid" ? pid : 0;
    }
    static bool alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    // Waits up to 10 s for the condition.
    template <class Condition>
    static bool eventually(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool stubServing() const
    {
        return stubReport().find("null-input") != std::string::npos;
    }
    // The state line of the status block as the server's side reads it.
    static int blockState(sXPStatusBlock& peer)
    {
        return peer.read(false) == rvOK ? peer.state() : -1;
    }

    static inline TempFolder folder;
    std::string root;
    FakeMonitorUi ui;
    sMonApplication* app = nullptr;
    FakeServiceManager* services = nullptr;
};
