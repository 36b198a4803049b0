#pragma once

#include "foundation/config_file.h"
#include "foundation/file_path.h"
#include "foundation/string_utils.h"
#include "platform/os_socket.h"
#include "tests/foundation/temp_folder.h"
#include "webserver/access_control.h"
#include "webserver/file_cache.h"
#include "webserver/http_listener.h"
#include "webserver/mime_table.h"
#include "webserver/server_settings.h"
#include "webserver/server_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A realm "staff" with the user bob, whose password is "Secret", guarding the
// folder "private" of the site "main".
inline const char* const staffRealmConfig = R"(
<Realm staff>
user bob U2VjcmV0
</Realm>
<Directory {main}/private>
AuthName staff
require valid-user
</Directory>
)";
inline const char* const bobRightPassword = "Authorization: Basic Ym9iOlNlY3JldA==\r\n";  // bob:Secret
inline const char* const bobWrongPassword = "Authorization: Basic Ym9iOndyb25n\r\n";      // bob:wrong

// A program that answers with the body it was given, run for files ending in ".echo".
inline const char* const echoProgramConfig =
    "AddType text/plain txt\nAddType application/x-echo echo\n"
    "Action application/x-echo /bin/sh\nActionInterface application/x-echo EXECL\n";
inline const char* const echoProgram = "printf 'Content-Type: text/plain\\n\\n'\ncat\n";

// One answer as a client reads it off the wire.
struct sWireReply {
    int status = 0;
    std::string head;  // status line and headers, up to the empty line
    std::string body;

    // The value of the first header of that name (any case), or "".
    std::string header(std::string_view name) const
    {
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
            const std::size_t colon = line.find(':');
            if (colon == name.size() && strCompareNoCaseN(line, name, static_cast<int>(colon)) == 0) {
                std::size_t from = colon + 1;
                while (from < line.size() && line[from] == ' ')
                    ++from;
                return line.substr(from);
            }
            at = next;
        }
        return "";
    }
};

// A plain TCP client on 127.0.0.1 that writes raw bytes and reads raw answers,
// every read bounded in time.
class sWireClient {
public:
    bool connect(int port)
    {
        socket_ = sOSSocket::createStream();
        return socket_.isValid() && socket_.connect({loopback(), static_cast<std::uint16_t>(port)});
    }

    bool send(std::string_view bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long n = socket_.send(bytes.data() + done, bytes.size() - done);
            if (n < 0)
                return false;
            if (n == 0 && socket_.waitWritable(5000) != eOSWait::ready)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next answer; a HEAD answer has no body whatever its Content-Length says.
    std::optional<sWireReply> read(bool headOnly = false, int timeoutMs = 5000)
    {
        std::size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(timeoutMs))
                return std::nullopt;
        sWireReply reply;
        reply.head = pending_.substr(0, end);
        pending_.erase(0, end + 4);
        reply.status = std::atoi(reply.head.c_str() + 9);
        const std::string length = reply.header("Content-Length");
        const std::size_t bodyLength = headOnly || length.empty() ? 0 : std::stoul(length);
        while (pending_.size() < bodyLength)
            if (!fill(timeoutMs))
                return std::nullopt;
        reply.body = pending_.substr(0, bodyLength);
        pending_.erase(0, bodyLength);
        return reply;
    }

    // True when the server closes (or resets) the connection within the time,
    // with nothing more to read.
    bool closedBy(int timeoutMs = 5000)
    {
        if (!pending_.empty())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (socket_.waitReadable(100) != eOSWait::ready)
                continue;
            char byte[512];
            const long n = socket_.receive(byte, sizeof byte);
            if (n <= 0)
                return true;
            pending_.append(byte, static_cast<std::size_t>(n));
            return false;
        }
        return false;
    }

    // Whether the server ends the connection within the time, whatever it sends first.
    bool endsWithin(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (socket_.waitReadable(100) != eOSWait::ready)
                continue;
            char bytes[512];
            const long n = socket_.receive(bytes, sizeof bytes);
            if (n <= 0)
                return true;
            pending_.append(bytes, static_cast<std::size_t>(n));
        }
        return false;
    }

    const std::string& unread() const { return pending_; }
    void close() { socket_.close(); }

private:
    // 127.0.0.1 in network byte order.
    static std::uint32_t loopback()
    {
        const unsigned char bytes[4] = {127, 0, 0, 1};
        std::uint32_t ip;
        std::memcpy(&ip, bytes, 4);
        return ip;
    }

    bool fill(int timeoutMs)
    {
        if (socket_.waitReadable(timeoutMs) != eOSWait::ready)
            return false;
        char chunk[16384];
        const long n = socket_.receive(chunk, sizeof chunk);
        if (n <= 0)
            return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    sOSSocket socket_;
    std::string pending_;
};

// The web server inside the test process: a server root in a temporary folder,
// the settings and access rules read from a configuration text, and one
// listener on 127.0.0.1 at a free port. In the text, @PORT@ stands for that
// port and @ROOT@ for the server root. Every singleton is made anew per test.
class LoopbackServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        listener.reset();
        sHTTPServerSettings::destroyInstance();
        sHTTPAccessControl::destroyInstance();
        sHTTPServerStats::destroyInstance();
        sHTTPFileCache::destroyInstance();
        sHTTPMimeTable::instance()->loadDefaults();
    }

    // A site "main" on the port with its document root "htdocs", open to all,
    // and extra lines at the top level and inside its WEBSITE context.
    static std::string siteConfig(const std::string& topLevel = "", const std::string& siteKeys = "")
    {
        // A key counts where it first occurs: the test's keys come before the defaults.
        return topLevel + "\nMaxClients 2000\n<WEBSITE main>\n" + siteKeys +
               "\nServerPort @PORT@\nDocumentRoot htdocs\nAllowMethods GET HEAD POST\n"
               "MaxOpenConnectionsPerIP 2000\n</WEBSITE>\n<Directory {main}>\nAuthName open\n</Directory>\n";
    }

    void writeDocument(const std::string& relativePath, const std::string& content) const
    {
        const std::filesystem::path path = root.path() / "htdocs" / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Reads the configuration into the settings and the access control.
    void loadConfig(const std::string& configText)
    {
        // Made here, as the server makes them before any listener starts: the
        // connection threads only ever find them.
        sHTTPServerStats::instance();
        sHTTPFileCache::instance();
        std::filesystem::create_directories(root.path() / "htdocs");
        std::filesystem::create_directories(root.path() / "logs");
        port = freePort();
        ASSERT_GT(port, 0);
        std::string text = configText;
        replaceAll(text, "@PORT@", std::to_string(port));
        replaceAll(text, "@ROOT@", root.text());
        root.writeFile("lwws.conf", text);
        sXPConfigFile config;
        std::string error;
        ASSERT_EQ(config.load(root / "lwws.conf", error), rvOK) << error;
        sHTTPServerSettings* settings = sHTTPServerSettings::instance();
        ASSERT_EQ(settings->applyConfig(config, error), rvOK) << error;
        ASSERT_EQ(sHTTPAccessControl::instance()->parseConfig(config, error), rvOK) << error;
        ASSERT_EQ(settings->setServerRoot(sXPFilePath(root.text())), rvOK);
        ASSERT_EQ(sHTTPAccessControl::instance()->resolvePaths(sXPFilePath(root.text())), rvOK);
        ASSERT_EQ(settings->checkSites(), rvOK);
    }

    // Reads the configuration and starts the listener (a test may have put a
    // listener of its own in place first).
    void start(const std::string& configText)
    {
        loadConfig(configText);
        if (HasFatalFailure())
            return;
        sHTTPServerSettings* settings = sHTTPServerSettings::instance();
        if (!listener)
            listener = std::make_unique<sHTTPSecServerListener>();
        listener->setPort(port);
        listener->bindAddress = "127.0.0.1";
        listener->maxClients = settings->maxClients();
        listener->clientSendBufferSize = settings->tcpSndBufSize();
        listener->clientReceiveBufferSize = settings->tcpRcvBufSize();
        listener->clientSendChunk = settings->tcpMaxSendChunkSize();
        listener->clientMaxReceiveSize = settings->tcpMaxReceiveSize();
        ASSERT_EQ(listener->start(), rvOK);
        ASSERT_EQ(listener->waitStatus(), rvOK);
        settings->setListening("127.0.0.1", port, true);
    }

    std::unique_ptr<sWireClient> connect() const
    {
        auto client = std::make_unique<sWireClient>();
        EXPECT_TRUE(client->connect(port));
        return client;
    }

    // A request with a Host header and the given extra header lines.
    static std::string get(const std::string& path, const std::string& headers = "Connection: Keep-Alive\r\n",
                           const std::string& version = "HTTP/1.1")
    {
        return "GET " + path + " " + version + "\r\nHost: localhost\r\n" + headers + "\r\n";
    }

    TempFolder root;
    std::unique_ptr<sXPSocketServer> listener;
    int port = 0;

private:
    static void replaceAll(std::string& text, const std::string& what, const std::string& with)
    {
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
    }

    static int freePort()
    {
        sOSSocket probe = sOSSocket::createStream();
        sOSSocketAddress bound;
        if (!probe.bind({0, 0}) || !probe.localAddress(bound))
            return 0;
        return bound.port;
    }
};
