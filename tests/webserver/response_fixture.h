#pragma once

#include "foundation/byte_buffer.h"
#include "webserver/http_response.h"

#include <string>
#include <string_view>
#include <vector>

// What writeHead puts on the wire for a response, split into its parts.
struct sResponseWire {
    std::string statusLine;
    std::vector<std::string> headerLines;  // "Name: value", in wire order
    std::string body;
    int bodyLength = -1;  // as writeHead reports it
    ereturnvalue result = rvUnknown;

    // Every value of a header name, in order.
    std::vector<std::string> values(std::string_view name) const {
        std::vector<std::string> found;
        const std::string prefix = std::string(name) + ": ";
        for (const std::string& line : headerLines)
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
        return found;
    }
    bool has(std::string_view name) const { return !values(name).empty(); }
    std::string value(std::string_view name) const {
        const auto found = values(name);
        return found.empty() ? std::string("<absent>") : found.front();
    }
    // The names of the header lines, in wire order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const std::string& line : headerLines) result.push_back(line.substr(0, line.find(':')));
        return result;
    }
};

inline sResponseWire writeWire(sHTTPResponse& response) {
    sXPByteBuffer head, body;
    sResponseWire wire;
    wire.result = response.writeHead(head, body, wire.bodyLength);
    const std::string text(head.view());
    wire.body.assign(body.view());
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return wire;
    size_t lineEnd = text.find("\r\n");
    wire.statusLine = text.substr(0, lineEnd);
    while (lineEnd < end) {
        const size_t next = text.find("\r\n", lineEnd + 2);
        wire.headerLines.push_back(text.substr(lineEnd + 2, next - lineEnd - 2));
        lineEnd = next;
    }
    return wire;
}

inline sXPByteBuffer bufferOf(std::string_view text) {
    sXPByteBuffer buffer;
    buffer.appendString(text);
    return buffer;
}
