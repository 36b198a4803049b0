/*
 * Settles which file answers a request and whether it is sent as it is or run. classifyResource
 * first asks the file cache what the mapped path names, and may replace the path with a twin
 * script, an index file or the browsing script. Type and action are looked up afterwards, from the
 * final path. The helpers change the response's path only when they succeed.
 */
#include <string>

#include "foundation/string_utils.h"
#include "webserver/file_cache.h"
#include "webserver/mime_defaults.h"
#include "webserver/mime_table.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/web_site.h"

ereturnvalue sHTTPWebSite::classifyResource(const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    const sXPFileTime& now = request.receivedTime;
    switch (sHTTPFileCache::instance()->fileKind(response.filePath(), now)) {
    case pathMissing:
        if (tryOtherScriptExtension(response.filePath(), now) != rvOK)
            return rvNotFound;
        break;
    case pathFile:
        break;
    case pathDirectory:
        // An index file comes first; the browsing script is tried only when none is found.
        if (findDirectoryIndex(response.filePath(), now) != rvOK && useBrowsingScript(response) != rvOK)
            return rvNotFound;
        break;
    case pathMissingDirectory:
        return rvNotFound;
    default:
        return rvOSError;
    }
    if (mimeTypeOf(response.filePath(), response.mimeType()) != rvOK)
        return rvNotFound;

    eactioninterface interface = response.actionInterface();
    if (sHTTPMimeTable::instance()->actionOf(response.mimeType(), response.action(), interface) != rvOK
        || response.action().empty())
        return rvOK;  // served as it is
    response.setRunThroughProgram(true);
    // The interface is stored only for external programs, where runProgram uses it to decide on
    // the file argument.
    if (strCompareNoCase(response.action(), mimeInternalScriptAction) == 0)
        response.setInternalScript(true);
    else
        response.setActionInterface(interface);
    return rvOK;
}

ereturnvalue sHTTPWebSite::findDirectoryIndex(sXPFilePath& path, const sXPFileTime& now)
{
    if (path.text().empty() || indexNames_.empty())
        return rvNotFound;
    sHTTPFileCache* cache = sHTTPFileCache::instance();
    for (const std::string& name : indexNames_) {
        // Each name is tried on a copy, so a miss leaves no trace in path. A directory bearing an
        // index name is passed over, as only pathFile counts.
        sXPFilePath candidate(path);
        if (candidate.append(name) != rvOK)
            continue;
        if (cache->fileKind(candidate, now) == pathFile) {
            path = std::move(candidate);
            return rvOK;
        }
    }
    return rvNotFound;
}

ereturnvalue sHTTPWebSite::tryOtherScriptExtension(sXPFilePath& path, const sXPFileTime& now)
{
    std::string extension;
    path.extension(extension);
    const char* other = nullptr;
    if (strCompareNoCase(extension, "wlw") == 0)
        other = ".clw";
    else if (strCompareNoCase(extension, "clw") == 0)
        other = ".wlw";
    else
        return rvNotFound;
    // A request for page.wlw whose file is missing gets page.clw if that exists, and the reverse.
    sXPFilePath twin(path);
    twin.removeExtension();
    twin.appendText(other);
    if (sHTTPFileCache::instance()->fileKind(twin, now) != pathFile)
        return rvNotFound;
    path = std::move(twin);
    return rvOK;
}

// The script's existence is asked of the file cache like every other path,
// so a script deleted after start-up is missed within the check delay.
ereturnvalue sHTTPWebSite::useBrowsingScript(sHTTPServerResponse& response)
{
    if (response.filePath().text().empty() || !enableDirectoryBrowsing_ || browsingScriptPath_.text().empty())
        return rvNotFound;
    sXPFileTime now;
    now.setNow();
    if (sHTTPFileCache::instance()->fileKind(browsingScriptPath_, now) != pathFile)
        return rvNotFound;
    // The directory must be saved before the next line overwrites the path.
    response.browsedDirectory() = response.filePath();
    response.filePath() = browsingScriptPath_;
    return rvOK;
}

ereturnvalue sHTTPWebSite::mimeTypeOf(const sXPFilePath& path, std::string& type) const
{
    std::string extension;
    path.extension(extension);
    // Every lookup failure becomes rvNotFound, so a file for which the table gives no type is
    // refused rather than sent without one.
    return sHTTPMimeTable::instance()->typeOfExtension(extension, type) == rvOK ? rvOK : rvNotFound;
}
