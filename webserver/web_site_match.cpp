#include "webserver/web_site.h"

#include "foundation/string_utils.h"
#include "webserver/server_request.h"

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    return strCompareNoCase(a, b) == 0;
}

}  // namespace

// No lock: a site's settings do not change while requests are served (the
// settings rebuild the sites only between passes, when no connection runs).
int sHTTPWebSite::matchScore(const sHTTPServerRequest& request)
{
    try {
        if (!request.hostName.empty() && serverPort_ == request.hostPort) {
            if (sameText(request.hostName, serverName_))
                return 5;
            if (sameText(request.hostName, bindAddress_))
                return 4;
            if (serverName_.empty() && bindAddress_.empty())
                return 3;
        }
        if (serverPort_ == request.localPort) {
            if (sameText(request.localAddress, bindAddress_))
                return 2;
            if (bindAddress_.empty() && serverName_.empty())
                return 1;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}
