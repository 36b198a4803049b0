#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/config_file.h"
#include "tests/foundation/temp_folder.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"
#include "webserver/web_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using sKeyValues = std::vector<std::pair<std::string, std::string>>;

// The keys at the top level, or in the WEBSITE context of that name.
inline sXPConfigFile configOf(const sKeyValues& keys, const std::string& siteName = "")
{
    sXPConfigFile config;
    for (const auto& [key, value] : keys)
        config.addTypeSetting(siteName.empty() ? "" : "WEBSITE", siteName, key, value);
    return config;
}

// A request parsed from its wire form, as a connection would have read it,
// from client 192.0.2.7:40123 on the local endpoint 127.0.0.1:8080.
inline std::unique_ptr<sHTTPServerRequest> parseRequest(const std::string& wire)
{
    auto request = std::make_unique<sHTTPServerRequest>();
    sXPByteBuffer buffer;
    buffer.appendString(wire);
    EXPECT_EQ(request->feed(buffer, false), rvOK) << wire;
    request->clientAddress = "192.0.2.7";
    request->clientPort = 40123;
    request->localAddress = "127.0.0.1";
    request->localPort = 8080;
    request->stampReceived();
    return request;
}

// "NAME=VALUE" lines into a map; lines without '=' are left out.
inline std::map<std::string, std::string> variablesOf(const std::string& text)
{
    std::map<std::string, std::string> variables;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return variables;
}

// A server root in a temporary folder with one site whose document root is
// "htdocs" below it, and the server settings read from the given keys. The
// settings are made anew for each test and deleted after it.
class SiteHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path() / "htdocs" / "cgi");
        std::string errorText;
        ASSERT_EQ(sHTTPServerSettings::instance()->applyConfig(configOf(settingKeys()), errorText), rvOK);
        ASSERT_EQ(site.parseConfig(siteName(), configOf(siteKeys(), siteName()), errorText), rvOK);
        ASSERT_EQ(site.resolvePaths(sXPFilePath(root.text())), rvOK);
        site.buildServerHeader();
    }
    void TearDown() override { sHTTPServerSettings::destroyInstance(); }

    virtual sKeyValues settingKeys() const { return {{"CGITimeOut", "1"}}; }
    virtual std::string siteName() const { return ""; }
    virtual sKeyValues siteKeys() const
    {
        return {{"ServerName", "www.example.test"}, {"ServerAdmin", "webmaster@example.test"},
                {"ServerPort", "8080"}, {"DocumentRoot", "htdocs"}};
    }

    // Writes a file below the document root; its full path.
    std::string writeDocument(const std::string& relativePath, const std::string& content,
                              bool executable = false) const
    {
        const std::filesystem::path path = root.path() / "htdocs" / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        if (executable)
            std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
        return path.string();
    }

    // The response as classification leaves it for a file handled by action.
    static void classifyAs(sHTTPServerResponse& response, const std::string& file, const std::string& action,
                           eactioninterface interface)
    {
        response.filePath() = file;
        response.action() = action;
        response.setActionInterface(interface);
        response.setRunThroughProgram(true);
    }

    TempFolder root;
    sHTTPWebSite site;
};
