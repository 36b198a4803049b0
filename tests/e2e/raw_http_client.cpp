/*
 * Speaks raw HTTP over one loopback connection and keeps received bytes in a buffer shared by the
 * reading methods. fill adds to that buffer, readReply cuts one answer off its front, and
 * closedByServer empties what is left. A failed connect leaves no socket, and the later calls then
 * return false.
 */
#include "tests/e2e/raw_http_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

RawHttpClient::RawHttpClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawHttpClient::~RawHttpClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawHttpClient::send(std::string_view bytes)
{
    while (fd_ >= 0 && !bytes.empty()) {
        // The kernel may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL
        // turns a closed connection into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd_ >= 0;
}

bool RawHttpClient::shutdownSend()
{
    return fd_ >= 0 && ::shutdown(fd_, SHUT_WR) == 0;
}

bool RawHttpClient::fill(Clock::time_point deadline)
{
    if (fd_ < 0 || ended_)
        return false;
    for (;;) {
        // The time left is worked out again on each round, so interrupted calls cannot stretch the
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{fd_, POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A reset counts as an end just as an orderly close does; running out of time does not
            // set this.
            ended_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

bool RawHttpClient::readReply(HttpReply& reply, bool headRequest, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    std::size_t headLength = 0;
    while (!parseReplyHead(buffer_, reply, headLength)) {
        if (!fill(deadline))
            return false;
    }
    std::size_t bodyLength = 0;
    // Integer division puts statuses 100 to 199 in the first group.
    bool noBody = headRequest || reply.status / 100 == 1 || reply.status == 204 || reply.status == 304;
    if (!noBody && reply.hasHeader("Content-Length"))
        bodyLength = std::strtoul(reply.header("Content-Length").c_str(), nullptr, 10);
    while (buffer_.size() < headLength + bodyLength) {
        if (!fill(deadline))
            return false;
    }
    reply.body = buffer_.substr(headLength, bodyLength);
    // Only this answer is removed. With a head of 120 bytes and a Content-Length of 16, 136 bytes
    // go and a pipelined next answer starts at 0. Bytes wrongly sent after a HEAD answer stay and
    // show up in extra.
    buffer_.erase(0, headLength + bodyLength);
    return true;
}

bool RawHttpClient::closedByServer(std::string& extra, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    while (fill(deadline)) {
    }
    extra = buffer_;
    buffer_.clear();
    // ended_ tells a real close from a limit that passed, since fill returns false for both.
    return ended_;
}

bool RawHttpClient::closedByServer(std::chrono::milliseconds limit)
{
    std::string extra;
    return closedByServer(extra, limit) && extra.empty();
}
