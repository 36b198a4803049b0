#pragma once

#include "foundation/file_path.h"
#include "webserver/action_interface.h"
#include "webserver/file_body.h"
#include "webserver/http_response.h"
#include "webserver/server_emulation.h"

#include <cstdint>
#include <string>
#include <string_view>

// A response as the server builds it: the HTTP response plus what the site
// decides while serving (the mapped file, its type and handler), whether the
// connection stays open after it, and the style of its error pages.
//
// Every status a builder sets passes through setStatus, which decides from the
// status whether the connection closes: 100, 200 to 206, 300, 302, 303, 304, 404
// and 410 keep it open, every other status closes it, and once force-close is
// set every status closes it. A status that closes also writes Connection
// "close", so the head tells the client what the server will do, whichever
// builder (or program output) set the status.
class sHTTPServerResponse : public sHTTPResponse {
public:
    sHTTPServerResponse();

    // Also drops a file body, so a rebuilt answer never sends the old file.
    void clear() override;
    void restart() override;
    ereturnvalue setStatus(ehttpstatus status) override;
    // The page of the error-page style: the long page for Apache, else the short one.
    ereturnvalue makeErrorPage(std::string_view server, int port, std::string_view serverAdmin) override;

    // A status-only answer for the current status, closing as close-after says; rvOK.
    ereturnvalue makeStatusResponse(std::string_view server, int port, std::string_view serverAdmin,
                                    const sHTTPExtraHeaders* extra);
    ereturnvalue shortErrorPage(std::string_view server, int port, std::string_view serverAdmin);
    ereturnvalue longErrorPage(std::string_view server, int port, std::string_view serverAdmin);
    ereturnvalue msiisErrorPage(std::string_view server, int port, std::string_view serverAdmin);

    // close-after := true while force-close is set, else flag.
    void setCloseAfter(bool flag) { closeAfter_ = forceClose_ || flag; }
    bool closeAfter() const { return closeAfter_; }
    // Setting it also marks this response to close, so the builders say so.
    void setForceClose(bool flag) {
        forceClose_ = flag;
        if (flag) closeAfter_ = true;
    }
    bool forceClose() const { return forceClose_; }

    void setErrorPageStyle(eserveremulation style) { errorPageStyle_ = style; }
    eserveremulation errorPageStyle() const { return errorPageStyle_; }

    sXPFilePath& filePath() { return filePath_; }
    const sXPFilePath& filePath() const { return filePath_; }
    // The directory the directory-browsing script lists; empty otherwise.
    sXPFilePath& browsedDirectory() { return browsedDirectory_; }
    const sXPFilePath& browsedDirectory() const { return browsedDirectory_; }
    std::string& mimeType() { return mimeType_; }
    const std::string& mimeType() const { return mimeType_; }
    // The program that handles the type, or the internal script action.
    std::string& action() { return action_; }
    const std::string& action() const { return action_; }
    void setActionInterface(eactioninterface interface) { actionInterface_ = interface; }
    eactioninterface actionInterface() const { return actionInterface_; }
    void setRunThroughProgram(bool flag) { runThroughProgram_ = flag; }
    bool runThroughProgram() const { return runThroughProgram_; }
    void setInternalScript(bool flag) { internalScript_ = flag; }
    bool internalScript() const { return internalScript_; }

    // Head and body bytes put on the wire, written by the sender.
    void setBytesSent(int32_t bytes) { bytesSent_ = bytes; }
    int32_t bytesSent() const { return bytesSent_; }

    // File bytes sent after the head, straight from the file cache.
    sHTTPFileBody& fileBody() { return fileBody_; }
    const sHTTPFileBody& fileBody() const { return fileBody_; }

private:
    sHTTPFileBody fileBody_;
    eserveremulation errorPageStyle_ = serverEmulationOwn;
    sXPFilePath filePath_;
    sXPFilePath browsedDirectory_;
    std::string mimeType_;
    std::string action_;
    eactioninterface actionInterface_ = actionInterfaceNone;
    bool runThroughProgram_ = false;
    bool internalScript_ = false;
    bool closeAfter_ = false;
    bool forceClose_ = false;
    int32_t bytesSent_ = 0;
};
