/*
 * Looks a web site up by name in the server settings and gives out its document root, leaving root
 * untouched on failure.
 */
#include "webserver/directory_rule.h"

#include "webserver/server_settings.h"
#include "webserver/web_site.h"

ereturnvalue documentRootOfSite(const std::string& siteName, sXPFilePath& root)
{
    sHTTPWebSite* site = nullptr;
    const ereturnvalue found = sHTTPServerSettings::instance()->siteByName(siteName, site);
    if (found != rvOK || site == nullptr)
        return found != rvOK ? found : rvNotFound;
    root = site->documentRoot();
    return rvOK;
}
