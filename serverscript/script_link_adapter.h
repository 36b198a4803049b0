#pragma once

#include "webserver/script_link.h"

// The web server's link to this library: it makes the script host (its
// shared text block switched off), runs script pages through it and reaches
// the configuration editor. The program's main registers one before the
// application is made.
class sScriptLinkAdapter : public sHTTPScriptLink {
public:
    sXPServerModule* createScriptHost() override;
    ereturnvalue runScriptRequest(sXPServerModule& scriptHost, const std::string& scriptPath,
                                  const std::string& scriptFolder, sXPEnvironment& environment,
                                  const std::string& extraText, sXPByteBuffer& body, sXPByteBuffer& output,
                                  sXPTimeSpanMillis timeLimit) override;
    ereturnvalue setConfigEditorPath(const std::string& path) override;
    void destroyConfigEditor() override;
};
