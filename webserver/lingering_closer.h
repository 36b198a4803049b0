#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os_socket.h"

// The sockets of connections that have sent their last answer and whose
// clients may still be sending. Each is read and emptied until its client
// closes, has been quiet for a while or the wait has lasted its limit, and
// only then closed, so that closing cannot reset the connection under an
// answer the client has still to read. One thread watches them all: no
// connection thread waits for its client to finish.
class sHTTPLingeringCloser {
public:
    static sHTTPLingeringCloser& instance();
    ~sHTTPLingeringCloser();
    sHTTPLingeringCloser(const sHTTPLingeringCloser&) = delete;
    sHTTPLingeringCloser& operator=(const sHTTPLingeringCloser&) = delete;

    // Takes the socket, its sending side already shut down.
    void take(sOSSocket&& socket);
    // Closes every socket at once (the server stops).
    void closeAll();
    // Sockets taken and not yet closed.
    std::size_t count();

private:
    using steadyClock = std::chrono::steady_clock;
    struct sLingering {
        sOSSocket socket;
        steadyClock::time_point begun;
        steadyClock::time_point lastData;
    };

    sHTTPLingeringCloser() = default;
    void watch();
    // One look at every watched socket: drops what came, closes the ended.
    void drainWatched();

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<sLingering> arrived_;
    std::size_t open_ = 0;
    bool closeAllRequested_ = false;
    bool stopping_ = false;
    std::thread watcher_;
    // Used by the watcher thread only.
    std::vector<sLingering> watched_;
};
