#include <string>
#include <string_view>

#include "foundation/file_path.h"
#include "foundation/string_utils.h"
#include "foundation/url_escape.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/web_site.h"

namespace {

// True when a segment of the path is "..": dot-segment removal leaves one
// only where it cannot climb any further, and such a path is refused.
bool holdsParentSegment(std::string_view path)
{
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t end = path.find('/', from);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(from, end - from) == "..")
            return true;
        from = end + 1;
    }
    return false;
}

// Inside the base means the base itself, or the base followed by '/' and more,
// byte by byte: /srv/www does not contain /srv/www-private.
bool isInside(std::string_view path, std::string_view base)
{
    if (base.empty())
        return false;
    while (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    if (path.substr(0, base.size()) != base)
        return false;
    return path.size() == base.size() || base == "/" || path[base.size()] == '/';
}

}  // namespace

ereturnvalue sHTTPWebSite::mapUrlToFile(const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    // This thread's scratch texts, which keep their room from request to request.
    thread_local std::string path;
    thread_local sXPFilePath relative;
    path = request.url().path;
    // A malformed escape is not refused: the text goes on as the decoder left it.
    urlUnescapePath(path);
    if (path.find('\0') != std::string::npos) {
        response.setStatus(httpStatusForbidden);
        return rvUnauthorized;
    }
    const std::string& base = findAlias(path);
    ereturnvalue result = relative.setFromUrlPath(path);
    if (result != rvOK) {
        response.setStatus(httpStatusForbidden);
        return result;
    }
    if (relative.climbsUp() || holdsParentSegment(relative.text()) || !relative.isValidName()) {
        response.setStatus(httpStatusForbidden);
        return rvUnauthorized;
    }
    // Joined in the response's own path, whose room a connection's requests
    // share; the path the checks ran on is the one the file system will see.
    sXPFilePath& full = response.filePath();
    full = base;
    result = full.append(relative);
    if (!isInside(full.text(), base)) {
        full.clear();
        response.setStatus(httpStatusForbidden);
        return rvUnauthorized;
    }
    if (result != rvOK) {
        full.clear();
        response.setStatus(httpStatusForbidden);
        return result;
    }
    return rvOK;
}

const std::string& sHTTPWebSite::findAlias(std::string& path) const
{
    for (const sHTTPAlias& alias : aliases_) {
        const std::string& prefix = alias.urlPrefix();
        if (prefix.empty() || path.size() < prefix.size())
            continue;
        if (strCompareNoCaseN(path, prefix, static_cast<int>(prefix.size())) != 0)
            continue;
        // The prefix's closing '/' stays as the start of the remaining path.
        path.erase(0, prefix.size() - 1);
        return alias.filePath();
    }
    return documentRoot_.text();
}
