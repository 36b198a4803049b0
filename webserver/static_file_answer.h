#pragma once

#include <string>

#include "foundation/result_codes.h"
#include "webserver/file_body.h"

class sHTTPServerResponse;

// Builds the answer that carries what the file cache fetched: 200 with the
// whole file when fetched is 1, else 206 with the range. The builder's result;
// body is taken over on success.
ereturnvalue buildFileAnswer(sHTTPServerResponse& response, const std::string& server, int port,
                             ereturnvalue fetched, sHTTPFileBody& body);
