#pragma once

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/curl_client.h"
#include "tests/e2e/lwws_server.h"
#include "tests/e2e/standard_site.h"

// A test with one lwwserv of its own; a failed test shows the server's
// console output and system log.
class ServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::cout << server.diagnostics();
    }

    // The standard sites, with extra lines in front of the standard configuration.
    ::testing::AssertionResult startStandard(const std::string& extraConfig = {})
    {
        writeStandardSite(server);
        server.setConfig(extraConfig + standardConfig());
        return server.start();
    }

    // curl on http://<host>:<port><path>, the name resolved to 127.0.0.1, so
    // that the Host header carries the name and the port.
    CurlReply curlSite(const std::string& host, const std::string& path, std::vector<std::string> args = {},
                       int port = 0)
    {
        int p = port != 0 ? port : server.port();
        std::string hostPort = host + ":" + std::to_string(p);
        args.insert(args.begin(), {"--resolve", hostPort + ":127.0.0.1"});
        args.push_back("http://" + hostPort + path);
        return runCurl(args);
    }

    std::string wwwHost() const { return std::string(kWwwHost) + ":" + std::to_string(server.port()); }
    std::string docsHost() const { return std::string(kDocsHost) + ":" + std::to_string(server.port()); }

    LwwsServer server;
};
