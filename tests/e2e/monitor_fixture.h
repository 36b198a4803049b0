/*
 * Gives a test a private setting for a monitor process: a configured site, a registry key, and
 * folders for tools and autostart entries. SetUp writes the files and registry values, a test may
 * then change a value before it calls startMonitor, and from there it works by lines sent to the
 * monitor and lines read from its output file. This process gets the registry and service folders
 * through setenv and the monitor gets the same ones through monitorEnvironment, so both sides see
 * the same keys and services.
 */
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/registry.h"
#include "platform/os_registry.h"
#include "platform/os_service_manager.h"
#include "tests/e2e/eventually.h"
#include "tests/e2e/lwws_server.h"
#include "tests/e2e/monitor_process.h"
#include "tests/e2e/standard_site.h"

// The real lwwsmon, headless (no display variables), on the standard sites'
// server root, with its own registry, runtime, service and autostart folders
// and a recording xdg-open first in PATH. The server program it finds is the
// lwwserv beside it. Every server and service a test leaves is ended.
class MonitorE2ETest : public ::testing::Test {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        writeStandardSite(server);
        server.setConfig(standardConfig());
        server.preparePorts();
        const fs::path base = fs::path(server.root()).parent_path();
        tools = (base / "tools").string();
        autostart = (base / "autostart").string();
        fs::create_directories(tools);
        // The script puts each argument on a line of its own and appends, so several openings
        // collect in one opened.txt.
        std::ofstream(tools + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << tools << "/opened.txt'\n";
        fs::permissions(tools + "/xdg-open", fs::perms::owner_all);
        ::setenv("LWWS_REGISTRY_DIR", server.registryDir().c_str(), 1);
        ::setenv("LWWS_SERVICE_DIR", server.serviceDir().c_str(), 1);
        // The two variables above are set before this first registry call, so that the key is made
        // in the test's own folder.
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        std::string rootValue = server.root();
        rootValue.push_back('\0');
        ASSERT_TRUE(sOSRegistry::writeValue(lwwsRegistryKey, regValueServerRoot, {regSz, rootValue}));
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, static_cast<std::uint32_t>(server.adminPort()),
                                  regValueAdminSitePort));
        // Tests begin with the first run already behind them; the one that needs a first run
        // deletes this value again.
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, 0, "firstTimeRun"));
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::cout << "--- lwwsmon output:\n";
            for (const std::string& line : monitor.lines())
                std::cout << line << "\n";
            std::cout << server.diagnostics();
        }
        sOSServiceManager manager;
        sOSServiceStatus status;
        // A test that installed no service fails at openService and skips the whole block.
        if (manager.open(true) == 0 && manager.openService(kService) == 0) {
            if (manager.queryStatus(kService, status) == 0 && status.processId != 0) {
                manager.controlService(kService, osServiceControlStop, status);
                // Deletion waits until the service has no process, or until eventually gives up.
                eventually([&] { return manager.queryStatus(kService, status) == 0 && status.processId == 0; });
            }
            manager.deleteService(kService);
        }
        // Matching on the configuration path spares servers that run for other roots. The monitor
        // may still be alive here, as its destructor runs after TearDown.
        for (int pid : serverPidsFor(configPath()))
            ::kill(pid, SIGKILL);
    }

    static constexpr const char* kService = "LunaweirWebServer";

    void setStartOnMonitor(bool start)
    {
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, start ? 1 : 0, "startOnMonitor"));
    }

    std::vector<std::string> monitorEnvironment() const
    {
        std::vector<std::string> env;
        for (const std::string& entry : environmentWithout("LWWS_")) {
            // A result of 0 from rfind with position 0 means the entry starts with that text. PATH
            // is dropped as well, so that the one added below is the only one.
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                entry.rfind("PATH=", 0) != 0)
                env.push_back(entry);
        }
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + tools + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        env.push_back("LWWS_REGISTRY_DIR=" + server.registryDir());
        env.push_back("LWWS_SERVICE_DIR=" + server.serviceDir());
        env.push_back("LWWS_RUNTIME_DIR=" + server.runtimeDir());
        env.push_back("LWWS_AUTOSTART_DIR=" + autostart);
        return env;
    }

    ::testing::AssertionResult startMonitor(MonitorProcess& process, const std::string& name = "monitor.out")
    {
        if (!process.start(monitorEnvironment(), tools + "/" + name))
            return ::testing::AssertionFailure() << "cannot start " << LWWS_MONITOR_PROGRAM;
        return ::testing::AssertionSuccess();
    }

    std::string configPath() const { return server.root() + "/conf/lwws.conf"; }
    std::string adminUrl() const { return "http://127.0.0.1:" + std::to_string(server.adminPort()) + "/"; }
    std::string opened() const
    {
        std::ifstream in(tools + "/opened.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Also the index the next output line will get, so a value taken before a command works as the
    // from argument of a wait.
    int lineCount() const { return static_cast<int>(monitor.lines().size()); }

    // Members are destroyed in reverse order: the monitor is killed before the server object goes.
    LwwsServer server;
    std::string tools;
    std::string autostart;
    MonitorProcess monitor;
};

// waitForLine compares whole lines, so these must match the monitor's output exactly.
constexpr const char* kTrayRunning = "tray modify 251 LWWS Server - Running";
constexpr const char* kTrayNotRunning = "tray modify 249 LWWS Server - Not Running";
