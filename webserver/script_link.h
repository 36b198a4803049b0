#pragma once

#include <string>

#include "foundation/result_codes.h"
#include "foundation/time_span.h"

class sXPServerModule;
class sXPEnvironment;
class sXPByteBuffer;

// The web server's only way to the script host and the configuration editor,
// which live in the server-scripting library above this one: that library
// implements this interface and registers it before the application is
// created (the program's main does so). This library never includes a
// scripting header.
//
// Without a registered link the server runs with the HTTP module alone, the
// configuration editor steps do nothing, and runScriptPage answers 19
// (rvAbandon), which the script-page handler turns into a 500.
class sHTTPScriptLink {
public:
    virtual ~sHTTPScriptLink() = default;

    // A new script host module, not started, with its own shared text block
    // switched off; the application owns it from then on. nullptr when none.
    virtual sXPServerModule* createScriptHost() = 0;

    // Runs one script page to its end on the caller's thread through the
    // module that createScriptHost made. Arguments and result are those of the
    // script host's own runScriptRequest (the web site passes the extra text
    // empty), but the environment is taken over, not copied: it is empty
    // afterwards. 1 when output was composed, 20 when the script file does
    // not exist, 19 while the host is paused or stopped.
    virtual ereturnvalue runScriptRequest(sXPServerModule& scriptHost, const std::string& scriptPath,
                                          const std::string& scriptFolder, sXPEnvironment& environment,
                                          const std::string& extraText, sXPByteBuffer& body,
                                          sXPByteBuffer& output, sXPTimeSpanMillis timeLimit) = 0;

    // The configuration editor: the path that the editing builtins open and
    // save (empty when the file just read could not be read), and its deletion
    // after every pass.
    virtual ereturnvalue setConfigEditorPath(const std::string& path) = 0;
    virtual void destroyConfigEditor() = 0;
};

// Registers the process's link (not owned; it must outlive the application).
// nullptr unregisters it.
void registerScriptLink(sHTTPScriptLink* link);
// The registered link, or nullptr.
sHTTPScriptLink* scriptLink();

// For the script-page handler: runs one script page through the registered link
// and the application's script host; 19 (rvAbandon) when there is no link or no
// script host. Safe to call from any connection thread.
ereturnvalue runScriptPage(const std::string& scriptPath, const std::string& scriptFolder,
                           sXPEnvironment& environment, const std::string& extraText,
                           sXPByteBuffer& body, sXPByteBuffer& output, sXPTimeSpanMillis timeLimit);

// The application publishes its script host here when it creates it and
// withdraws it (nullptr) before deleting it.
void setActiveScriptHost(sXPServerModule* scriptHost);
sXPServerModule* activeScriptHost();
