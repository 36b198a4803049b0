#pragma once

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"
#include "webserver/w3c_fields.h"
#include "webserver/web_site.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class sXPConfigFile;
class sHTTPServerRequest;

enum elogformat {
    logFormatNCSA = 0,
    logFormatW3C = 1,
};

// An address and port to listen on; an empty address listens on every address.
struct sHTTPListenEndpoint {
    std::string address;
    int32_t port = 0;
};

// Port first, then the address text byte by byte.
struct endpointLess {
    bool operator()(const sHTTPListenEndpoint& a, const sHTTPListenEndpoint& b) const
    {
        return a.port != b.port ? a.port < b.port : a.address < b.address;
    }
};

using sHTTPListenEndpoints = std::set<sHTTPListenEndpoint, endpointLess>;

// The process-wide settings of the web server. They own the default site (the
// template read from the top level) and one site per WEBSITE context, ordered
// by context name. Filled on the server's thread before any listener starts;
// while requests are served the fields are only read, so the queries of the
// request path (findSite, firstNonAdminSite) take no lock; siteByName does.
class sHTTPServerSettings {
public:
    static sHTTPServerSettings* instance();
    static void destroyInstance();

    sHTTPServerSettings();
    ~sHTTPServerSettings();
    sHTTPServerSettings(const sHTTPServerSettings&) = delete;
    sHTTPServerSettings& operator=(const sHTTPServerSettings&) = delete;

    void lock() { lock_.enter(); }
    void unlock() { lock_.leave(); }

    void reset();
    // 1, or the first failure of a site parser with its message in errorText.
    ereturnvalue applyConfig(const sXPConfigFile& config, std::string& errorText);
    // Resolves every site's paths against the root; stops at the first failure.
    ereturnvalue setServerRoot(const sXPFilePath& serverRoot);
    ereturnvalue checkSites();

    const std::string& computerName() const { return computerName_; }
    void readComputerName();

    // Every distinct (BindAddress, ServerPort) of the sites. A port that some
    // site listens on with every address gets that one listener only: the
    // system cannot bind a specific address beside it.
    void listenEndpoints(sHTTPListenEndpoints& endpoints) const;
    // 1 with the endpoint whose listener serves the Admin site; 20 with "" and 0
    // when there is none.
    ereturnvalue adminEndpoint(std::string& address, int32_t& port) const;
    // Marks the sites that the listener of that endpoint serves.
    ereturnvalue setListening(const std::string& address, int32_t port, bool listening);

    // 1 and the site, or 20 and null.
    ereturnvalue firstNonAdminSite(sHTTPWebSite*& site);
    // Only a site that listens on the connection's local port (and address,
    // when it binds one) can serve the request; among those the best score wins.
    ereturnvalue findSite(const sHTTPServerRequest& request, sHTTPWebSite*& site);
    ereturnvalue siteByName(const std::string& name, sHTTPWebSite*& site);

    void setDefaultW3cFields();
    // Sets the fields that the words name (any order); none known: the default set.
    void parseW3cFields(std::string_view value);

    int32_t maxClients() const { return maxClients_; }
    int32_t tcpSndBufSize() const { return tcpSndBufSize_; }
    int32_t tcpRcvBufSize() const { return tcpRcvBufSize_; }
    int32_t tcpMaxSendChunkSize() const { return tcpMaxSendChunkSize_; }
    int32_t tcpMaxReceiveSize() const { return tcpMaxReceiveSize_; }
    int32_t maxUrlSize() const { return maxUrlSize_; }
    int32_t maxMemoryCache() const { return maxMemoryCache_; }
    const sXPTimeSpanSeconds& cgiTimeOut() const { return cgiTimeOut_; }
    const sXPFilePath& serverRoot() const { return serverRoot_; }
    int32_t lockOutFailureCount() const { return lockOutFailureCount_; }
    const sXPTimeSpanSeconds& lockOutInterval() const { return lockOutInterval_; }
    bool separateLogFiles() const { return separateLogFiles_; }
    bool enableReverseLookups() const { return enableReverseLookups_; }
    bool useGMT() const { return useGMT_; }
    bool logDebugInfo() const { return logDebugInfo_; }
    bool showSiteNotFoundError() const { return showSiteNotFoundError_; }
    elogformat logFormat() const { return logFormat_; }
    const sHTTPW3cFieldFlags& w3cFields() const { return w3cFields_; }
    const sHTTPWebSite& defaultSite() const { return *defaultSite_; }
    const std::vector<std::unique_ptr<sHTTPWebSite>>& sites() const { return sites_; }

private:
    void applyServerKeys(const sXPConfigFile& config);
    void applyLogKeys(const sXPConfigFile& config);
    void applyMimeKeys(const sXPConfigFile& config, std::string& errorText);
    ereturnvalue buildSites(const sXPConfigFile& config, std::string& errorText);
    bool servesEndpoint(const sHTTPWebSite& site, const std::string& address, int32_t port) const;
    void logSiteChoice(const sHTTPServerRequest& request, const sHTTPWebSite* site) const;

    int32_t maxClients_ = 150;
    int32_t tcpSndBufSize_ = 0;
    int32_t tcpRcvBufSize_ = 0;
    int32_t tcpMaxSendChunkSize_ = 131072;
    int32_t tcpMaxReceiveSize_ = 0;
    int32_t maxUrlSize_ = 0;
    int32_t maxMemoryCache_ = 1048576;
    sXPTimeSpanSeconds cgiTimeOut_{120};
    sXPFilePath serverRoot_;
    int32_t lockOutFailureCount_ = 5;
    sXPTimeSpanSeconds lockOutInterval_{3600};
    bool separateLogFiles_ = true;
    bool enableReverseLookups_ = false;
    bool useGMT_ = false;
    bool logDebugInfo_ = false;
    bool showSiteNotFoundError_ = true;
    elogformat logFormat_ = logFormatW3C;
    sHTTPW3cFieldFlags w3cFields_{};
    std::string computerName_;
    sXPCriticalSection lock_;
    std::unique_ptr<sHTTPWebSite> defaultSite_;
    std::vector<std::unique_ptr<sHTTPWebSite>> sites_;
};
