/*
 * Gives each test its own editor, server application and registry, all placed under one temporary
 * folder. SetUp points the registry and runtime directories there before it creates the registry
 * key and the singletons, then writes the configuration and gives the editor its path without
 * opening it. The helpers look at the outcome from three sides: the file's bytes, the port in the
 * registry and the editor's document.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/config_file.h"
#include "foundation/registry.h"
#include "platform/os_registry.h"
#include "serverscript/config_editor.h"
#include "tests/foundation/temp_folder.h"
#include "webserver/web_server_app.h"

// The editor over a configuration file in a temporary folder, with the server
// application keeping the Admin port in a registry of that folder too.
class ConfigEditorTest : public ::testing::Test {
protected:
    static constexpr const char* kFile =
        "ServerRoot /srv\n"
        "<WEBSITE Admin>\n"
        "ServerPort 9727\n"
        "Alias \"My Page\" /pages\n"
        "Alias 'docs' \"/d d\"\n"
        "Alias single\n"
        "</WEBSITE>\n"
        "<REALM Staff>\n"
        "user bob pw\n"
        "</REALM>\n";

    void SetUp() override
    {
        ::setenv("LWWS_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        ::setenv("LWWS_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        app = sHTTPWebServerApp::instance();
        path = folder / "lwws.conf";
        folder.writeFile("lwws.conf", kFile);
        editor = sScriptConfigEditor::instance();
        editor->setPath(path);
    }

    void TearDown() override
    {
        sScriptConfigEditor::destroyInstance();
        sHTTPWebServerApp::destroyInstance();
        destroyServerSingletons();
    }

    // Stores a port in the registry the way a save does.
    void storePort(const std::string& port)
    {
        sXPConfigFile doc;
        doc.setTypeSetting("WEBSITE", "Admin", "ServerPort", port);
        ASSERT_TRUE(app->storeAdminPort(doc));
    }

    std::uint32_t registryPort()
    {
        // Stays 0 when nothing is read, so tests take 0 to mean that no port was stored.
        std::uint32_t value = 0;
        regReadDword(lwwsRegistryKey, value, regValueAdminSitePort);
        return value;
    }

    static std::string fileText(const std::string& path)
    {
        // Binary mode keeps CR LF pairs as they are, which exact comparisons with saved text need.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string setting(const std::string& type, const std::string& name, const std::string& key, int index = 0)
    {
        // This marker survives a failed lookup, which sets an absent setting apart from an empty
        // one.
        std::string value = "<none>";
        editor->getTypeSetting(type, name, key, value, index);
        return value;
    }

    TempFolder folder;
    std::string path;
    // Both pointers are borrowed from singletons; after destroyInstance they must be fetched
    // again.
    sHTTPWebServerApp* app = nullptr;
    sScriptConfigEditor* editor = nullptr;
};
