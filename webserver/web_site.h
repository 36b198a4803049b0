#pragma once

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"
#include "webserver/http_header_map.h"
#include "webserver/http_request.h"
#include "webserver/server_emulation.h"
#include "webserver/web_alias.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class sXPAppendFile;
class sXPByteBuffer;
class sXPConfigFile;
class sXPEnvironment;
class sXPFileTime;
class sHTTPServerRequest;
class sHTTPServerResponse;

// How much the Server header tells (the ServerTokens key).
enum eservertokens {
    serverTokensUnknown = 0,
    serverTokensMin = 1,
    serverTokensOS = 2,
    serverTokensFull = 3,
};

// One virtual web site. The settings build, resolve and check the sites on the
// server's thread before the listeners start; afterwards the connection threads
// only read them, and the values do not change while requests are served, so
// reading them takes no lock. The site lock guards only what changes later:
// the listening flag and the request log file found on the first line.
class sHTTPWebSite {
public:
    sHTTPWebSite();
    // Copies every setting; the copy has a lock of its own and no request-log path.
    sHTTPWebSite(const sHTTPWebSite& other);
    sHTTPWebSite& operator=(const sHTTPWebSite&) = delete;
    ~sHTTPWebSite();

    void lock() { lock_.enter(); }
    void unlock() { lock_.leave(); }

    // Every setting back to its default; name, listening flag, browsing script,
    // Server header text and request-log path stay.
    void reset();
    // Reads the WEBSITE context of that name, or the top level for an empty
    // name; an absent key keeps the value the site has. Always 1.
    ereturnvalue parseConfig(const std::string& siteName, const sXPConfigFile& config, std::string& errorText);
    // 1, or 14 when the server root or the DocumentRoot text is empty.
    ereturnvalue resolvePaths(const sXPFilePath& serverRoot);
    // Creates a missing document root; 5 only for the Admin site when it cannot.
    ereturnvalue checkDocumentRoot();
    ereturnvalue buildServerHeader();
    bool isAdminSite() const;

    void setListening(bool listening);
    bool isListening();

    ereturnvalue setAllowedMethods(std::string_view text);
    ereturnvalue setDirectoryIndex(std::string_view text);
    ereturnvalue addAlias(std::string_view urlText, std::string_view pathText);
    bool isMethodAllowed(ehttpmethod method) const;

    // 0 (no fit) to 5 (Host name and port) for the request's Host header and
    // the connection's local address and port.
    int matchScore(const sHTTPServerRequest& request);

    // The error answer for the response's current status; both build it the
    // same way, and neither takes the site lock (what they read does not change
    // while requests are served).
    ereturnvalue sendError(sHTTPServerResponse& response, const sHTTPExtraHeaders* extraHeaders);
    ereturnvalue fillErrorResponse(sHTTPServerResponse& response, const sHTTPExtraHeaders* extraHeaders);

    // The name of this site's request log file in the logs folder: "request.log",
    // or with separate files the site's name and ".log", made safe as a file name.
    void requestLogFileName(bool separateFiles, std::string& fileName) const;

    // Serves one request into the response, or builds its error answer: 1 when
    // the response is ready to send, else the failing step's code and nothing
    // is to be sent (web_site_request.cpp).
    ereturnvalue handleRequest(sHTTPServerRequest& request, sHTTPServerResponse& response);
    // The request's URL as a file under an alias or the document root: 1 with
    // the response's file path set, else the response's status is 403
    // (url_mapping.cpp).
    ereturnvalue mapUrlToFile(const sHTTPServerRequest& request, sHTTPServerResponse& response);
    // True when the request gets through to a CGI program or a script page,
    // the only answers that read the request's body.
    bool answerNeedsBody(const sHTTPServerRequest& request);
    // The directory of the first alias whose prefix begins the path (which then
    // loses the prefix but its last '/'), else the document root.
    const std::string& findAlias(std::string& path) const;
    // The access control's answer for the mapped file; any answer but 1 sets
    // the response's status, and a 401 gets the realm's Basic challenge.
    ereturnvalue authorise(const sHTTPServerRequest& request, sHTTPServerResponse& response,
                           sHTTPExtraHeaders& extraHeaders);

    // What the mapped path names and how it is served (web_site_classify.cpp);
    // they run without the site lock.
    ereturnvalue classifyResource(const sHTTPServerRequest& request, sHTTPServerResponse& response);
    ereturnvalue findDirectoryIndex(sXPFilePath& path, const sXPFileTime& now);
    ereturnvalue tryOtherScriptExtension(sXPFilePath& path, const sXPFileTime& now);
    ereturnvalue useBrowsingScript(sHTTPServerResponse& response);
    ereturnvalue mimeTypeOf(const sXPFilePath& path, std::string& type) const;
    // A static file from the file cache, whole or one byte range (web_site_static.cpp).
    ereturnvalue serveStaticFile(const sHTTPServerRequest& request, sHTTPServerResponse& response);

    // Resource handlers for a type with an Action; they run without the site
    // lock. Each gives 1 when the response holds the answer; otherwise it has set
    // the error status (404, 504 or 500) and returns the failing step's code.
    ereturnvalue runCgiProgram(const sHTTPServerRequest& request, sHTTPServerResponse& response);
    ereturnvalue runInternalScript(const sHTTPServerRequest& request, sHTTPServerResponse& response);
    // Adds the CGI variables of the request to environment and moves the decoded
    // request body into body. program: for an Action program, else a script page.
    ereturnvalue buildCgiEnvironment(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                                     sXPEnvironment& environment, sXPByteBuffer& body,
                                     const sXPFilePath& folder, bool program) const;
    // Fills the response from CGI-style output; 14 for empty output.
    ereturnvalue finishProgramOutput(sHTTPServerResponse& response, sXPByteBuffer& output, bool noCache) const;

    // Appends the request's line to this site's request log (thread id and
    // request number are not used). 1 also when the site does not log.
    ereturnvalue logRequest(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                            int32_t bodyLength, int32_t threadId, int32_t requestNumber);

    const std::string& name() const { return name_; }
    const sXPFilePath& serverRoot() const { return serverRoot_; }
    const sXPFilePath& documentRoot() const { return documentRoot_; }
    const std::string& serverName() const { return serverName_; }
    const std::string& bindAddress() const { return bindAddress_; }
    int32_t serverPort() const { return serverPort_; }
    eservertokens serverTokens() const { return serverTokens_; }
    eserveremulation serverEmulation() const { return serverEmulation_; }
    const std::string& serverAdmin() const { return serverAdmin_; }
    const std::string& documentRootText() const { return documentRootText_; }
    const sXPTimeSpanSeconds& connectionTimeout() const { return connectionTimeout_; }
    const sXPTimeSpanSeconds& connectionIdleTimeout() const { return connectionIdleTimeout_; }
    int32_t maxRequestsPerConnection() const { return maxRequestsPerConnection_; }
    int32_t maxOpenConnectionsPerIP() const { return maxOpenConnectionsPerIP_; }
    int32_t maxRequestsPerResourcePerIP() const { return maxRequestsPerResourcePerIP_; }
    int32_t logLevelSnapshot() const { return logLevelSnapshot_; }
    const std::string& logFile() const { return logFile_; }
    const std::string& directoryIndexText() const { return directoryIndexText_; }
    const std::vector<std::string>& indexNames() const { return indexNames_; }
    const std::vector<sHTTPAlias>& aliases() const { return aliases_; }
    bool enableDirectoryBrowsing() const { return enableDirectoryBrowsing_; }
    const std::string& directoryBrowsingScriptPathText() const { return directoryBrowsingScriptPathText_; }
    const sXPFilePath& browsingScriptPath() const { return browsingScriptPath_; }
    const std::string& serverHeader() const { return serverHeader_; }

private:
    void resolveBrowsingScript();

    // The open request log file, found on the first line; null while the system
    // log has no directory.
    sXPAppendFile* requestLogFile();
    // Request log lines; lines of one file never interleave.
    ereturnvalue writeNcsaLine(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                               int32_t bodyLength);
    ereturnvalue writeW3cLine(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                              int32_t bodyLength);
    void appendW3cField(int index, std::string& line, const sHTTPServerRequest& request,
                        const sHTTPServerResponse& response, int32_t bodyLength) const;
    // Static: the file writes it, perhaps after the line's request has gone.
    static void writeW3cHeader(std::string& out, const sXPFileTime& received);

    bool listening_ = false;
    std::string name_;
    sXPFilePath serverRoot_;
    sXPFilePath documentRoot_;
    std::string serverName_;
    std::string bindAddress_;
    int32_t serverPort_ = 80;
    eservertokens serverTokens_ = serverTokensMin;
    eserveremulation serverEmulation_ = serverEmulationOwn;
    std::string serverAdmin_;
    std::string documentRootText_;
    sXPTimeSpanSeconds connectionTimeout_{900};
    sXPTimeSpanSeconds connectionIdleTimeout_{10};
    int32_t maxRequestsPerConnection_ = 30;
    int32_t maxOpenConnectionsPerIP_ = 10;
    int32_t maxRequestsPerResourcePerIP_ = 3;
    int32_t logLevelSnapshot_ = 6;
    std::string logFile_;
    std::string directoryIndexText_;
    std::vector<std::string> indexNames_;
    std::vector<sHTTPAlias> aliases_;
    bool enableDirectoryBrowsing_ = false;
    std::string directoryBrowsingScriptPathText_;
    sXPFilePath browsingScriptPath_;
    std::array<bool, 10> allowedMethods_{};
    sXPCriticalSection lock_;
    std::string serverHeader_;
    std::string requestLogPath_;
    // Set once, under the site lock; the pointer is what the lines' threads read.
    std::shared_ptr<sXPAppendFile> requestLogOwner_;
    std::atomic<sXPAppendFile*> requestLog_{nullptr};
};
