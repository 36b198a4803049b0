#pragma once

#include <string>
#include <vector>

#include "tests/e2e/http_reply.h"

struct CurlReply : HttpReply {
    int exitCode = -1;
    std::string errorText;              // curl's standard error
    std::vector<int> interimStatuses;   // 1xx answers before the final one
};

// Runs curl -sS -i with the arguments (which name the URL) and parses the
// final response; the body is whatever follows its head.
CurlReply runCurl(const std::vector<std::string>& args);

// "http://127.0.0.1:<port><path>"
std::string localUrl(int port, const std::string& path);
