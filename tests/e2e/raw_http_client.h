#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tests/e2e/http_reply.h"

// A plain TCP client on loopback for what curl cannot show: pipelining,
// split packets, bytes after a HEAD answer, whether the server closes.
class RawHttpClient {
public:
    // Connects to 127.0.0.1:port.
    explicit RawHttpClient(int port);
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);
    // Ends the client's sending side (half-close); it can still read.
    bool shutdownSend();
    // Reads one whole response, its body framed by Content-Length (none for a
    // HEAD answer, or for 1xx, 204 and 304). False when the connection ends
    // or the limit passes first.
    bool readReply(HttpReply& reply, bool headRequest = false,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when the server closes the connection within the limit; any bytes
    // that come first land in extra.
    bool closedByServer(std::string& extra, std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool closedByServer(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    // Reads what is there within the limit: false at the end of the connection or the limit.
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    bool ended_ = false;
    std::string buffer_;
};
