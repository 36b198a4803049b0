#pragma once

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

// The real lwwserv serving script pages: the script type with its internal
// Action and one site on @PORT@ whose document root (htdocs below the server
// root) a Directory context opens. A test adds pages and configuration lines
// (in front of the standard ones, so its keys win) and reads the responses,
// the request log and the system log.
class ScriptPageTest : public ServerTest {
protected:
    static std::string scriptConfig(const std::string& extraConfig = {})
    {
        return extraConfig + R"(ServerRoot @ROOT@
LogLevel INFO
ServerPort @PORT@
BindAddress 127.0.0.1
AllowMethods GET HEAD POST
SeparateLogFiles off
AddType text/html html
AddType x-httpd-lunaweir wlw clw
Action x-httpd-lunaweir wlwinternalscript
<WEBSITE scripts>
    DocumentRoot htdocs
</WEBSITE>
<Directory {scripts}>
    deny none
</Directory>
)";
    }

    ::testing::AssertionResult startScripts(const std::string& extraConfig = {})
    {
        server.setConfig(scriptConfig(extraConfig));
        ::testing::AssertionResult started = server.start();
        if (started && !server.waitForText(kSystemLogFile, "Service started"))
            return ::testing::AssertionFailure() << "no start line";
        return started;
    }

    // A file below the document root.
    void page(const std::string& name, const std::string& content) const
    {
        server.writeFile("htdocs/" + name, content);
    }

    CurlReply get(const std::string& path, std::vector<std::string> args = {})
    {
        args.push_back(localUrl(server.port(), path));
        return runCurl(args);
    }

    std::string requestLog() const { return server.readFile("logs/request.log"); }

    static constexpr const char* kSystemLogFile = "logs/system.log";
};
