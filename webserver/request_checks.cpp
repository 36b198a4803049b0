/*
 * Runs the checks in a fixed order and stops at the first that fails, so a request with both an
 * unsupported version and a bad target is answered 505.
 */
#include "webserver/request_checks.h"

#include "webserver/server_request.h"
#include "webserver/web_site.h"

ereturnvalue checkRequestForm(const sHTTPServerRequest& request, const sHTTPWebSite& site, ehttpstatus& status)
{
    const ereturnvalue valid = request.validate();
    if (valid == rvNotSupported) {
        status = httpStatusVersionNotSupported;
        return rvNotSupported;
    }
    const std::string& target = request.target();
    // The empty test must come before front(), which is undefined on an empty string. A target
    // such as "*" or a full URL fails the '/' test.
    if (valid != rvOK || target.empty() || target.front() != '/') {
        status = httpStatusBadRequest;
        return rvInvalidInput;
    }
    if (!site.isMethodAllowed(request.method())) {
        status = httpStatusNotImplemented;
        return rvError;
    }
    return rvOK;
}
