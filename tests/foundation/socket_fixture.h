#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/socket_connection.h"
#include "foundation/socket_server.h"
#include "foundation/system_log.h"
#include "platform/os_socket.h"
#include "temp_folder.h"

// The system log written to a file of its own, at every level, for one test.
class LogCapture {
public:
    LogCapture()
    {
        sXPSystemLog* log = sXPSystemLog::instance();
        log->setFileName("system.log");
        log->setLevel(7);
        log->open(folder.text());
    }
    ~LogCapture() { sXPSystemLog::instance()->open(""); }

    std::string text() const
    {
        std::ifstream in(folder / "system.log", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    bool holds(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    TempFolder folder;
};

inline constexpr std::uint32_t loopbackIp = 0x0100007f;  // 127.0.0.1 in network byte order

// Polls a condition for up to limit; true once it holds. The waits here are
// long because they end as soon as what they wait for comes: only a loaded
// machine ever uses them up.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A plain client socket for the other end of a test.
struct LoopbackClient {
    sOSSocket socket = sOSSocket::createStream();

    explicit LoopbackClient(std::uint16_t port) { connected = socket.connect({loopbackIp, port}); }

    bool sendText(const std::string& text) { return socket.send(text.data(), text.size()) == long(text.size()); }
    // Whatever arrives within the wait, up to n bytes; "" when the peer closed
    // or nothing came.
    std::string receiveText(std::size_t n = 4096, int waitMs = 10000)
    {
        if (socket.waitReadable(waitMs) != eOSWait::ready)
            return {};
        std::string data(n, '\0');
        long got = socket.receive(data.data(), n);
        data.resize(got > 0 ? std::size_t(got) : 0);
        return data;
    }
    // True when the peer has closed (end of stream or reset) within the wait.
    bool seesClose(int waitMs = 10000)
    {
        if (socket.waitReadable(waitMs) != eOSWait::ready)
            return false;
        char byte;
        return socket.receive(&byte, 1) <= 0;
    }

    bool connected = false;
};

class EchoServer;

// A connection whose body echoes what it receives until receive gives anything
// but 1. It tells its server when it is deleted.
class EchoConnection : public sXPSocketConnection {
public:
    explicit EchoConnection(EchoServer* owner = nullptr) : owner(owner) {}
    ~EchoConnection() override;

    ereturnvalue run() override
    {
        ereturnvalue r;
        while ((r = receive()) == rvOK) {
            sendBuffer->takeOver(*receiveBuffer);
            sendBuffer->setMarks(0, sendBuffer->size());
            if ((r = send()) != rvOK)
                break;
        }
        lastResult = r;
        return r;
    }

    std::atomic<ereturnvalue> lastResult{rvUnknown};

private:
    EchoServer* owner;
};

// A server of echo connections that keeps track of every connection it made.
class EchoServer : public sXPSocketServer {
public:
    // Short waits, so that stops are seen within 50 ms and tests stay quick.
    EchoServer()
    {
        bindAddress = "127.0.0.1";
        setPort(0);
        selectTimeoutSpan = sXPTimeSpanMillis(50);
    }
    // The clients go while this object's members, which they report to, still exist.
    ~EchoServer() override
    {
        stop();
        clients.reset();
    }

    sXPSocketConnection* createConnection() override
    {
        if (refuseConnections)
            return nullptr;
        auto* conn = new EchoConnection(this);
        conn->selectBeforeReceive = selectBeforeReceive;
        conn->selectTimeoutSpan = sXPTimeSpanMillis(50);
        std::lock_guard guard(madeMutex);
        made.push_back(conn);
        return conn;
    }
    // Runs look on the i-th connection made, under the lock its deletion takes;
    // false when it is gone.
    bool inspect(std::size_t i, const std::function<void(EchoConnection&)>& look)
    {
        std::lock_guard guard(madeMutex);
        if (i >= made.size() || !made[i])
            return false;
        look(*made[i]);
        return true;
    }
    void forget(EchoConnection* conn)
    {
        std::lock_guard guard(madeMutex);
        std::replace(made.begin(), made.end(), conn, static_cast<EchoConnection*>(nullptr));
        ++destroyed;
    }
    std::size_t madeCount()
    {
        std::lock_guard guard(madeMutex);
        return made.size();
    }
    // Starts the thread and waits until it listens; the port it listens on, or 0.
    std::uint16_t startListening()
    {
        if (start() != rvOK || waitStatus() != rvOK)
            return 0;
        return static_cast<std::uint16_t>(port());
    }

    bool selectBeforeReceive = false;
    std::atomic<bool> refuseConnections{false};
    std::atomic<int> destroyed{0};

private:
    std::mutex madeMutex;
    std::vector<EchoConnection*> made;
};

inline EchoConnection::~EchoConnection()
{
    stop();
    if (owner)
        owner->forget(this);
}
