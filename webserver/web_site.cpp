/*
 * Keeps one site's settings and turns their text forms into what requests use: full paths, index
 * names, a table of allowed methods and the Server header text. Texts and aliases must be stored
 * before resolvePaths, which works from what is there when it runs; checkDocumentRoot follows it,
 * because a document root that is still empty passes the check. Here only the listening flag is
 * touched under the site lock.
 */
#include "webserver/web_site.h"

#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/mime_defaults.h"
#include "webserver/mime_table.h"

#include <algorithm>

namespace {

constexpr std::string_view adminSiteName = "Admin";

// The Server header text by emulation (rows) and tokens min, OS, full (columns).
constexpr std::string_view serverHeaderTexts[3][3] = {
    {"Lunaweir Web Server", "Lunaweir Web Server NT", "Lunaweir Web Server/1.0.2 NT"},
    {"Apache", "Apache NT", "Apache/1.3.20 NT"},
    {"MSIIS", "MSIIS NT", "MSIIS/1.3.20 NT"},
};

// The only methods a site can ever allow.
constexpr ehttpmethod allowableMethods[] = {httpMethodGet, httpMethodHead, httpMethodPost};

}  // namespace

sHTTPWebSite::sHTTPWebSite()
{
    // The member initialisers leave the document root text empty and all methods off, so a new
    // site gets "htdocs", GET and HEAD from here.
    reset();
}

// A setting added to the class must be added to this list too: one left out still compiles, and
// the copy silently gets its default.
sHTTPWebSite::sHTTPWebSite(const sHTTPWebSite& other)
    : listening_(other.listening_),
      name_(other.name_),
      serverRoot_(other.serverRoot_),
      documentRoot_(other.documentRoot_),
      serverName_(other.serverName_),
      bindAddress_(other.bindAddress_),
      serverPort_(other.serverPort_),
      serverTokens_(other.serverTokens_),
      serverEmulation_(other.serverEmulation_),
      serverAdmin_(other.serverAdmin_),
      documentRootText_(other.documentRootText_),
      connectionTimeout_(other.connectionTimeout_),
      connectionIdleTimeout_(other.connectionIdleTimeout_),
      maxRequestsPerConnection_(other.maxRequestsPerConnection_),
      maxOpenConnectionsPerIP_(other.maxOpenConnectionsPerIP_),
      maxRequestsPerResourcePerIP_(other.maxRequestsPerResourcePerIP_),
      logLevelSnapshot_(other.logLevelSnapshot_),
      logFile_(other.logFile_),
      directoryIndexText_(other.directoryIndexText_),
      indexNames_(other.indexNames_),
      aliases_(other.aliases_),
      enableDirectoryBrowsing_(other.enableDirectoryBrowsing_),
      directoryBrowsingScriptPathText_(other.directoryBrowsingScriptPathText_),
      browsingScriptPath_(other.browsingScriptPath_),
      allowedMethods_(other.allowedMethods_),
      serverHeader_(other.serverHeader_)
{
}

sHTTPWebSite::~sHTTPWebSite() = default;

void sHTTPWebSite::reset()
{
    serverRoot_.clear();
    documentRoot_.clear();
    serverName_.clear();
    bindAddress_.clear();
    serverPort_ = 80;
    serverTokens_ = serverTokensMin;
    serverEmulation_ = serverEmulationOwn;
    serverAdmin_.clear();
    documentRootText_ = "htdocs";
    connectionTimeout_ = sXPTimeSpanSeconds(900);
    connectionIdleTimeout_ = sXPTimeSpanSeconds(10);
    maxRequestsPerConnection_ = 30;
    maxOpenConnectionsPerIP_ = 10;
    maxRequestsPerResourcePerIP_ = 3;
    logLevelSnapshot_ = logInfo;
    logFile_.clear();
    directoryIndexText_.clear();
    indexNames_.clear();
    aliases_.clear();
    enableDirectoryBrowsing_ = false;
    allowedMethods_.fill(false);
    allowedMethods_[httpMethodGet] = true;
    allowedMethods_[httpMethodHead] = true;
}

ereturnvalue sHTTPWebSite::resolvePaths(const sXPFilePath& serverRoot)
{
    // The root is stored even when rvEmpty follows, while the document root and aliases then keep
    // their earlier values.
    serverRoot_ = serverRoot;
    if (serverRoot_.text().empty() || documentRootText_.empty())
        return rvEmpty;

    // Configuration paths are Linux paths: a '\' written in them is a separator.
    documentRoot_ = documentRootText_;
    documentRoot_.toBackslashes();
    if (documentRoot_.isRelative())
        documentRoot_.prepend(serverRoot_);

    for (auto& alias : aliases_)
        alias.resolvePath(serverRoot_);

    resolveBrowsingScript();
    return rvOK;
}

// A relative browsing script must be a script: anything else would be served
// as a plain file in place of a directory listing.
void sHTTPWebSite::resolveBrowsingScript()
{
    browsingScriptPath_ = directoryBrowsingScriptPathText_;
    browsingScriptPath_.toBackslashes();
    if (browsingScriptPath_.text().empty() || !browsingScriptPath_.isRelative())
        return;
    browsingScriptPath_.prepend(serverRoot_);

    std::string extension;
    std::string type;
    browsingScriptPath_.extension(extension);
    // The lookup fills type before the comparison reads it, so the order of these tests matters. A
    // cleared path makes useBrowsingScript refuse, and a directory without an index file is then
    // not found.
    if (extension.empty() || sHTTPMimeTable::instance()->typeOfExtension(extension, type) != rvOK ||
        type != mimeScriptTypeName)
        browsingScriptPath_.clear();
}

ereturnvalue sHTTPWebSite::checkDocumentRoot()
{
    if (documentRoot_.text().empty() || documentRoot_.ensureDirectory() == rvOK)
        return rvOK;
    sXPSystemLog::instance()->log(logCritical, "Config error",
                                  "Web site: " + name_ + ", document root not found: " + documentRoot_.text());
    // Other sites carry on after the log entry, so rvOK does not prove that the folder exists.
    return isAdminSite() ? rvFileError : rvOK;
}

ereturnvalue sHTTPWebSite::buildServerHeader()
{
    const int tokens = serverTokens_;
    const int emulation = serverEmulation_;
    // Values outside the table leave the earlier header text in place, and the result is still
    // rvOK. Tokens count from 1 and columns from 0: serverTokensOS (2) with emulation 1 reads
    // serverHeaderTexts[1][1], while serverTokensUnknown (0) is refused.
    if (tokens >= serverTokensMin && tokens <= serverTokensFull && emulation >= 0 && emulation <= 2)
        serverHeader_ = serverHeaderTexts[emulation][tokens - serverTokensMin];
    return rvOK;
}

bool sHTTPWebSite::isAdminSite() const
{
    return strCompareNoCase(name_, adminSiteName) == 0;
}

void sHTTPWebSite::setListening(bool listening)
{
    std::lock_guard guard(lock_);
    listening_ = listening;
}

bool sHTTPWebSite::isListening()
{
    std::lock_guard guard(lock_);
    return listening_;
}

ereturnvalue sHTTPWebSite::setAllowedMethods(std::string_view text)
{
    // The list replaces the defaults rather than adding to them: a text naming only POST turns GET
    // and HEAD off. Names not in allowableMethods are dropped without an error, so GET with PUT
    // allows just GET.
    allowedMethods_.fill(false);
    std::vector<std::string> words;
    strSplit("", text, words, true, true, 0);
    for (const auto& word : words)
        for (ehttpmethod method : allowableMethods)
            if (strCompareNoCase(word, methodName(method)) == 0)
                allowedMethods_[method] = true;
    return rvOK;
}

ereturnvalue sHTTPWebSite::setDirectoryIndex(std::string_view text)
{
    directoryIndexText_ = text;
    // findDirectoryIndex tries these names in order, so an earlier name wins when both files
    // exist.
    strSplit("", text, indexNames_, false, true, 0);
    return rvOK;
}

ereturnvalue sHTTPWebSite::addAlias(std::string_view urlText, std::string_view pathText)
{
    sHTTPAlias alias;
    const ereturnvalue result = alias.set(urlText, pathText);
    // A rejected alias leaves the list as it was, and the caller gets the code from set.
    if (result == rvOK)
        aliases_.push_back(alias);
    return result;
}

bool sHTTPWebSite::isMethodAllowed(ehttpmethod method) const
{
    // The cast turns a negative value into a huge index, so one comparison guards both ends of the
    // ten-entry table.
    const auto index = static_cast<std::size_t>(method);
    return index < allowedMethods_.size() && allowedMethods_[index];
}

void sHTTPWebSite::requestLogFileName(bool separateFiles, std::string& fileName) const
{
    if (!separateFiles) {
        fileName = "request.log";
        return;
    }
    sXPFilePath safe(name_ + ".log");
    safe.sanitizeName(false);
    fileName = safe.text();
    // A site name must not lead the file out of the logs folder.
    std::replace(fileName.begin(), fileName.end(), '/', '_');
    std::replace(fileName.begin(), fileName.end(), '\\', '_');
}
