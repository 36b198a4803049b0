/*
 * Turns the script path given by a running script into a file of the caller's own site and starts
 * it as a job. The path is first resolved as a URL against the caller's PATH_INFO, then joined to
 * the root that siteRoot picks, and confineToRoot refuses what ends up outside. The job starts
 * with the caller's environment, in which the path, URI and query entries are replaced by those of
 * the started script.
 */
#include <string>

#include "foundation/environment.h"
#include "foundation/byte_buffer.h"
#include "foundation/file_path.h"
#include "foundation/url.h"
#include "foundation/url_escape.h"
#include "serverscript/builtins_background.h"
#include "serverscript/scheduler.h"
#include "serverscript/script_host_module.h"
#include "serverscript/script_job.h"
#include "serverscript/server_interpreter.h"
#include "webserver/script_link.h"

namespace {

bool holdsBackslashOrNul(const std::string& text)
{
    return text.find('\\') != std::string::npos || text.find('\0') != std::string::npos;
}

// The caller's site: DOCUMENT_ROOT, which only the server sets (a request
// field of that name never reaches the script), else the host's own root.
std::string siteRoot(const sScriptServerInterpreter& interpreter)
{
    std::string root;
    if (interpreter.getEnvVar("DOCUMENT_ROOT", root) == rvOK && !root.empty())
        return root;
    if (auto* host = dynamic_cast<sScriptHostModule*>(activeScriptHost()))
        return host->documentRoot.text();
    return {};
}

}  // namespace

ereturnvalue confineToRoot(const std::string& root, const std::string& urlPath, std::string& filePath)
{
    if (root.empty())
        return rvNotFound;
    // The root is normalised like the joined path, since the two are compared as plain text. The
    // size test keeps a root of "/" from being stripped to nothing.
    std::string base = root;
    urlRemoveDotSegments(base, '/');
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string joined = base;
    if (joined.back() != '/')
        joined.push_back('/');
    joined.append(urlPath, urlPath.starts_with('/') ? 1 : 0);
    // Dot segments go after the join, so climbing shows in the text: root "/srv/www" with "/../x"
    // becomes "/srv/x" and fails the test below.
    urlRemoveDotSegments(joined, '/');
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    // The byte after the prefix must be a slash, or the base must end in one. Otherwise
    // "/srv/www2/a" would count as lying below "/srv/www".
    const bool inside = joined == base ||
                        (joined.size() > base.size() && joined.compare(0, base.size(), base) == 0 &&
                         (base.back() == '/' || joined[base.size()] == '/'));
    if (!inside)
        return rvNotFound;
    filePath = joined;
    return rvOK;
}

ereturnvalue startBackgroundScript(sScriptServerInterpreter& interpreter, const std::string& path,
                                   std::int32_t& jobId, bool waitedOn)
{
    sXPEnvironment environment;
    environment.assignMap(interpreter.environment);
    std::string baseText;
    if (interpreter.getEnvVar("PATH_INFO", baseText) != rvOK)
        return rvInvalidInput;
    const sXPUrl base(baseText);
    const sXPUrl relative(path);
    if (base.kind != urlKindNeither || relative.kind != urlKindNeither)
        return rvInvalidInput;
    sXPUrl resolved = relative;
    if (path.empty() || path.front() != '/') {
        if (resolved.resolve(base, relative) != rvOK)
            return rvInvalidInput;
    }
    // The text as given, its parsed path and the resolved path are each tested, so a character
    // that only appears after parsing is caught too.
    if (holdsBackslashOrNul(path) || holdsBackslashOrNul(relative.path) || holdsBackslashOrNul(resolved.path))
        return rvInvalidInput;
    std::string filePath;
    if (confineToRoot(siteRoot(interpreter), resolved.path, filePath) != rvOK)
        return rvNotFound;
    std::string uri;
    resolved.toString(uri, urlTextFull, true);
    environment.set("SCRIPT_PATH", filePath);
    environment.set("PATH_INFO", resolved.path);
    environment.set("PATH_TRANSLATED", filePath);
    environment.set("REQUEST_URI", uri);
    environment.set("QUERY_STRING", resolved.query, true);
    std::string found;
    std::uint32_t size = 0;
    // The job runs the path returned in found, while SCRIPT_PATH keeps the confined path built
    // above.
    if (resolveScriptFile(filePath, found, size) != pathFile)
        return rvNotFound;
    return sScriptScheduler::instance()->startJob(found, environment, sXPByteBuffer(), jobId, waitedOn);
}
