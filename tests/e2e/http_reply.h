#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP response as a client sees it.
struct HttpReply {
    std::string version;  // "HTTP/1.1"
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (without regard to case), else empty.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// Parses the status line and headers at the start of text, up to and with the
// empty line. False when the head is not complete or not a response head.
bool parseReplyHead(std::string_view text, HttpReply& reply, std::size_t& headLength);

// A text holding the request line, "Host: host" unless host is empty, the
// extra header lines (each ended by CR LF) and the empty line, then the body.
std::string httpRequest(std::string_view method, std::string_view target, std::string_view host,
                        std::string_view extraHeaders = {}, std::string_view body = {},
                        std::string_view version = "HTTP/1.1");
