/*
 * Holds the process-wide settings and answers which site serves a request and which endpoints need
 * a listener. The sites in sites_ are the shared state: listenEndpoints reduces their addresses
 * and ports to the listeners to open, setListening marks the sites behind one listener, and
 * findSite later chooses among the sites reachable through the connection's local endpoint. Site
 * pointers handed out stay owned by sites_ and end with the next reset. Paths are resolved by
 * setServerRoot, which also keeps the root for later readers.
 */
#include "webserver/server_settings.h"

#include "foundation/process_instance.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "platform/os_host_name.h"
#include "webserver/server_request.h"


namespace {

sXPProcessInstance<sHTTPServerSettings> theSettings;

bool sameTextNoCase(const std::string& a, const std::string& b)
{
    return strCompareNoCase(a, b) == 0;
}

}  // namespace

sHTTPServerSettings* sHTTPServerSettings::instance()
{
    return theSettings.get();
}

void sHTTPServerSettings::destroyInstance()
{
    theSettings.destroy();
}

sHTTPServerSettings::sHTTPServerSettings() : defaultSite_(std::make_unique<sHTTPWebSite>())
{
    // The in-class initializer leaves all field flags false, so the default set has to be filled
    // in here.
    setDefaultW3cFields();
    readComputerName();
}

sHTTPServerSettings::~sHTTPServerSettings() = default;

// Repeats the starting values of the members in the class declaration, so a changed default must
// be changed in both places. The default site object is reset in place, while the other sites are
// destroyed. The computer name is left alone.
void sHTTPServerSettings::reset()
{
    defaultSite_->reset();
    sites_.clear();
    maxClients_ = 150;
    tcpSndBufSize_ = 0;
    tcpRcvBufSize_ = 0;
    tcpMaxSendChunkSize_ = 131072;
    tcpMaxReceiveSize_ = 0;
    maxUrlSize_ = 0;
    maxMemoryCache_ = 1048576;
    cgiTimeOut_ = sXPTimeSpanSeconds(120);
    serverRoot_.clear();
    lockOutFailureCount_ = 5;
    lockOutInterval_ = sXPTimeSpanSeconds(3600);
    separateLogFiles_ = true;
    enableReverseLookups_ = false;
    useGMT_ = false;
    logDebugInfo_ = false;
    showSiteNotFoundError_ = true;
    logFormat_ = logFormatW3C;
    setDefaultW3cFields();
}

void sHTTPServerSettings::readComputerName()
{
    sOSHostName::read(computerName_);
}

ereturnvalue sHTTPServerSettings::setServerRoot(const sXPFilePath& serverRoot)
{
    // The new root is stored before any path is resolved, so it stays in place on failure. The
    // default site goes first, and sites after the failing one are not resolved against the new
    // root.
    serverRoot_ = serverRoot;
    ereturnvalue result = defaultSite_->resolvePaths(serverRoot_);
    for (auto it = sites_.begin(); result == rvOK && it != sites_.end(); ++it)
        result = (*it)->resolvePaths(serverRoot_);
    return result;
}

ereturnvalue sHTTPServerSettings::checkSites()
{
    for (const auto& site : sites_) {
        const ereturnvalue result = site->checkDocumentRoot();
        if (result != rvOK)
            return result;
    }
    return rvOK;
}

void sHTTPServerSettings::listenEndpoints(sHTTPListenEndpoints& endpoints) const
{
    endpoints.clear();
    // Needs two passes, because a site that listens on every address may come after one that names
    // an address. With sites ("", 80), (A, 80) and (A, 8080), the first pass collects port 80 and
    // the second yields ("", 80) and (A, 8080).
    std::set<int32_t> wildcardPorts;
    for (const auto& site : sites_)
        if (site->bindAddress().empty())
            wildcardPorts.insert(site->serverPort());
    for (const auto& site : sites_) {
        const bool folded = !site->bindAddress().empty() && wildcardPorts.count(site->serverPort()) != 0;
        if (!folded)
            endpoints.insert({site->bindAddress(), site->serverPort()});
    }
}

ereturnvalue sHTTPServerSettings::adminEndpoint(std::string& address, int32_t& port) const
{
    const sHTTPWebSite* admin = nullptr;
    // The loop does not stop at a match, so with several Admin sites the last one in the list is
    // used.
    for (const auto& site : sites_)
        if (site->isAdminSite())
            admin = site.get();
    if (admin == nullptr) {
        address.clear();
        port = 0;
        return rvNotFound;
    }
    sHTTPListenEndpoints endpoints;
    listenEndpoints(endpoints);
    port = admin->serverPort();
    // If the Admin site's own pair is not in the set, it was folded into the listener for every
    // address on that port, so the empty address is the one to report.
    address = endpoints.count({admin->bindAddress(), port}) != 0 ? admin->bindAddress() : std::string();
    return rvOK;
}

// The listener of an endpoint with an empty address serves every site on its port.
bool sHTTPServerSettings::servesEndpoint(const sHTTPWebSite& site, const std::string& address,
                                         int32_t port) const
{
    return site.serverPort() == port && (address.empty() || site.bindAddress() == address);
}

// Gives rvOK even when no site matches the endpoint; then nothing is marked.
ereturnvalue sHTTPServerSettings::setListening(const std::string& address, int32_t port, bool listening)
{
    for (const auto& site : sites_)
        if (servesEndpoint(*site, address, port))
            site->setListening(listening);
    return rvOK;
}

// The site queries of the request path take no lock: the list of sites and
// their settings change only between passes, when no connection runs.
ereturnvalue sHTTPServerSettings::firstNonAdminSite(sHTTPWebSite*& site)
{
    site = nullptr;
    for (const auto& candidate : sites_) {
        if (!candidate->isAdminSite()) {
            site = candidate.get();
            return rvOK;
        }
    }
    return rvNotFound;
}

ereturnvalue sHTTPServerSettings::findSite(const sHTTPServerRequest& request, sHTTPWebSite*& site)
{
    site = nullptr;
    // Starting at 0 means that a site must score above 0 to be chosen. The strict comparison below
    // keeps the earlier site on a tie: scores 0, 2, 2 select the second site.
    int best = 0;
    for (const auto& candidate : sites_) {
        // A Host header must not reach a site through a listener it does not listen on.
        const bool reachable =
            candidate->serverPort() == request.localPort &&
            (candidate->bindAddress().empty() || sameTextNoCase(candidate->bindAddress(), request.localAddress));
        if (!reachable)
            continue;
        const int score = candidate->matchScore(request);
        if (score > best) {
            best = score;
            site = candidate.get();
        }
    }
    if (logDebugInfo_)
        logSiteChoice(request, site);
    return site != nullptr ? rvOK : rvNotFound;
}

void sHTTPServerSettings::logSiteChoice(const sHTTPServerRequest& request, const sHTTPWebSite* site) const
{
    // This is the port from the Host header, 80 when none was given. It can differ from the local
    // port by which findSite filtered the sites.
    std::string detail = "Request: port: " + std::to_string(request.hostPort);
    detail += ", Host: ";
    detail += request.hostName.empty() ? std::string("{Missing}") : request.hostName;
    detail += ", Local IP: ";
    detail += request.localAddress.empty() ? std::string("{Any}") : request.localAddress;
    if (site != nullptr)
        detail += ". Matched web site: " + site->name();
    sXPSystemLog::instance()->log(logInfo, site != nullptr ? "Debug Connection" : "Debug Connection Error",
                                  detail);
}

ereturnvalue sHTTPServerSettings::siteByName(const std::string& name, sHTTPWebSite*& site)
{
    // The guard covers the search only; the caller uses the returned pointer after the lock is
    // released.
    std::lock_guard guard(lock_);
    site = nullptr;
    for (const auto& candidate : sites_) {
        if (sameTextNoCase(candidate->name(), name)) {
            site = candidate.get();
            return rvOK;
        }
    }
    return rvNotFound;
}

void sHTTPServerSettings::setDefaultW3cFields()
{
    // A flag belongs to the table entry with the same index, so both arrays must keep the same
    // order and length.
    for (std::size_t i = 0; i < w3cFieldTable.size(); ++i)
        w3cFields_[i] = w3cFieldTable[i].inDefaultSet;
}

void sHTTPServerSettings::parseW3cFields(std::string_view value)
{
    // Starts from nothing, so the words replace the default set instead of adding to it. An
    // unknown word is skipped: one known and one unknown word leave just the known field on.
    w3cFields_.fill(false);
    bool any = false;
    std::vector<std::string> words;
    strSplit("", value, words, true, true, 0);
    for (const auto& word : words) {
        for (std::size_t i = 0; i < w3cFieldTable.size(); ++i) {
            if (strCompareNoCase(word, w3cFieldTable[i].keyword) == 0) {
                w3cFields_[i] = true;
                any = true;
            }
        }
    }
    if (!any)
        setDefaultW3cFields();
}
