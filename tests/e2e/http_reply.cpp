/*
 * Turns the text of an HTTP response into status, reason and headers, looks headers up without
 * regard to case, and builds request texts. The parser leaves the body to its caller, who finds it
 * headLength bytes into the text.
 */
#include "tests/e2e/http_reply.h"

#include <strings.h>

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool sameNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, so the bounded comparison stays inside both views, which need
    // not end in a null.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string HttpReply::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (sameNoCase(key, name))
            return value;
    }
    return {};
}

bool HttpReply::hasHeader(std::string_view name) const
{
    for (const auto& entry : headers) {
        if (sameNoCase(entry.first, name))
            return true;
    }
    return false;
}

// Use the results only when this returns true: headLength is set once the empty line is found, and
// reply may be partly filled when a later check fails.
bool parseReplyHead(std::string_view text, HttpReply& reply, std::size_t& headLength)
{
    std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return false;
    headLength = end + 4;
    // The last header's CR LF stays in, so the searches for a line end below find one for every
    // line.
    std::string_view head = text.substr(0, end + 2);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    std::size_t firstBlank = statusLine.find(' ');
    if (firstBlank == std::string_view::npos || statusLine.substr(0, 5) != "HTTP/")
        return false;
    reply = HttpReply{};
    reply.version = std::string(statusLine.substr(0, firstBlank));
    std::string_view rest = statusLine.substr(firstBlank + 1);
    std::size_t secondBlank = rest.find(' ');
    std::string_view code = rest.substr(0, secondBlank);
    if (code.size() != 3)
        return false;
    for (char c : code) {
        if (c < '0' || c > '9')
            return false;
        // Reading "206" gives 2, then 20, then 206; it relies on the status having been reset to 0
        // above.
        reply.status = reply.status * 10 + (c - '0');
    }
    // The reason is optional: "HTTP/1.1 200" without a second blank is accepted and leaves it
    // empty.
    if (secondBlank != std::string_view::npos)
        reply.reason = std::string(rest.substr(secondBlank + 1));
    std::size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, next - pos);
        pos = next + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        reply.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return true;
}

std::string httpRequest(std::string_view method, std::string_view target, std::string_view host,
                        std::string_view extraHeaders, std::string_view body, std::string_view version)
{
    std::string text;
    text.append(method).append(" ").append(target).append(" ").append(version).append("\r\n");
    if (!host.empty())
        text.append("Host: ").append(host).append("\r\n");
    // No Content-Length is added, so a request with a body must bring its own framing in the extra
    // headers.
    text.append(extraHeaders);
    text.append("\r\n");
    text.append(body);
    return text;
}
