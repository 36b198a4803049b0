#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"
#include "foundation/socket_connection.h"
#include "foundation/time_span.h"
#include "webserver/body_memory.h"
#include "webserver/client_stats.h"
#include "webserver/connection_limits.h"

class sHTTPServerRequest;
class sHTTPServerResponse;
class sHTTPFileBody;
class sHTTPWebSite;
class sXPByteBuffer;

// One client of the web server on its own thread: it reads what the client
// sends, cuts complete requests out of the receive buffer, dispatches each to
// its web site and writes the answers back, until the client closes, an answer
// closes the connection, the connection stays idle too long or a stop comes.
class sHTTPSecServerConnection : public sXPSocketConnection {
public:
    sHTTPSecServerConnection();
    ~sHTTPSecServerConnection() override;

    ereturnvalue run() override;
    // Counts the connection for its client as the listener accepts it, so
    // that the per-client limit sees connections in the order they opened.
    void accepted() override;
    ereturnvalue onEnd() override;
    // A stop request, no whole first request head within the head time-out,
    // or idle (since the accept, or the last data either way) for longer than
    // the idle time-out.
    bool shouldAbandon() override;

    // Serves every complete request in the receive buffer: 1 keeps reading,
    // anything else ends the connection.
    ereturnvalue serveRequests(bool tooLarge);
    // Answers one complete request: 1 keeps the connection, anything else closes it.
    ereturnvalue dispatch(sHTTPServerRequest& request, bool tooLarge);
    // Writes the response; bodyBytes := the length of its body, without the head.
    ereturnvalue sendResponse(sHTTPServerResponse& response, std::int32_t& bodyBytes);
    ereturnvalue sendBuffers(sHTTPServerResponse& response, sXPByteBuffer& head, sXPByteBuffer& body);

    std::int32_t requestCount = 0;
    std::uint64_t receivedMark = 0;
    sXPTimeSpanSeconds idleTimeout{900};
    std::unique_ptr<sHTTPClientStats> clientRecord;
    // How long after its accept the client may take to send its first whole
    // request head (the listener sets it).
    sXPTimeSpanMillis headTimeout{connectionHeadTimeoutMillis};

private:
    // Which answer the dispatch gives before any site serves the request.
    enum class eRoute {
        dropUnknownHost,
        unknownHost,
        badHost,
        tooManyConnections,
        tooLarge,
        bodyMemoryFull,
        lockedOut,
        regular
    };

    // Ends what accepted counted, once, on whichever path comes first: the
    // thread's end, or the deletion of a connection whose thread never ran.
    void countClosed();
    ereturnvalue receiveAndServe();
    // The next bytes. Between requests the connection waits parked, without
    // a thread of its own: it sets parked, and run returns to come again.
    ereturnvalue receiveNext();
    void startRequest();
    // Dispatches the request that has been read and lets it go.
    ereturnvalue answerPending(bool tooLarge);
    // The request's head is complete and its body still to come.
    ereturnvalue awaitBody();
    // Takes the body memory the pending request needs: 1, or the result of
    // refusing it with 503 when all bodies together would pass their limit.
    ereturnvalue holdBody();
    // Lets the request being read go, and the body memory it held.
    void dropPending();
    // No whole request head yet, and the head time-out since the accept is past.
    bool headOverdue() const;
    // The site that answers and the route of the answer; matched: the site is
    // the one the request names, not the stand-in for an unknown host.
    eRoute chooseRoute(const sHTTPServerRequest& request, bool tooLarge, sHTTPWebSite*& site, bool& matched);
    // True when the request is refused whatever its body holds.
    bool answerKnownBeforeBody(const sHTTPServerRequest& request);
    // dispatch with the response object to build.
    ereturnvalue answer(sHTTPServerRequest& request, bool tooLarge, sHTTPServerResponse& response);
    ereturnvalue dispatchRegular(sHTTPServerRequest& request, sHTTPWebSite& site, sHTTPServerResponse& response,
                                 std::int32_t& bodyBytes);
    ereturnvalue sendAndLog(sHTTPServerRequest& request, sHTTPWebSite& site, sHTTPServerResponse& response,
                            std::int32_t& bodyBytes);
    bool keepsAlive(const sHTTPServerRequest& request, const sHTTPWebSite& site) const;
    ereturnvalue sendInterimContinue();
    // The body's range from the descriptor its bytes are read from.
    ereturnvalue sendFileBody(const sHTTPFileBody& body, int handle);
    // Puts bytes that the connection does not own on the wire.
    ereturnvalue sendBytes(std::string_view bytes);
    // After an answer that closes the connection: shuts the sending side and
    // hands the socket to the lingering closer, which reads and drops what
    // the client still sends before it closes the socket. A stop closes it
    // at once, and so does a client that said its request was its last and
    // has sent nothing since: nothing of it is left to read.
    void lingeringClose();

    // The request being read; kept between receives until it is complete.
    std::unique_ptr<sHTTPServerRequest> pending;
    // The request object and the response object of the last answer, with the
    // room they grew, kept for the next request.
    std::unique_ptr<sHTTPServerRequest> spareRequest;
    std::unique_ptr<sHTTPServerResponse> reusedResponse;
    // The pending request's head has been looked at for an answer that needs
    // no body (and a 100 sent where one was asked for).
    bool bodyDecided = false;
    // The pending request's body would pass the memory of all bodies: it is refused.
    bool bodyRefused = false;
    sHTTPBodyShare bodyShare;
    // A whole request head has arrived on this connection.
    bool headSeen = false;
    // The last request answered was whole and, by its own words, the client's
    // last: it sends nothing more.
    bool clientEnds = false;
    // This run ends waiting parked; this run came back from waiting so.
    bool parked = false;
    bool resumed = false;
    std::chrono::steady_clock::time_point acceptedAt;
    // The statistics' answer to the opening, and whether the close is still owed.
    ereturnvalue openResult = rvUnknown;
    std::atomic<bool> counted{false};
};
