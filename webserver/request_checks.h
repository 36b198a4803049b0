#pragma once

#include "foundation/result_codes.h"
#include "webserver/http_status_table.h"

class sHTTPServerRequest;
class sHTTPWebSite;

// The checks a site makes of a request before it looks for a file: the HTTP
// version (505, 24), the target form, which must be a bare path beginning with
// '/' (400, 26), and the method (501, 2). 1 leaves status alone.
ereturnvalue checkRequestForm(const sHTTPServerRequest& request, const sHTTPWebSite& site, ehttpstatus& status);
