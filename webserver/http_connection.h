#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"
#include "foundation/socket_connection.h"
#include "foundation/time_span.h"
#include "webserver/client_stats.h"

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
    ereturnvalue onEnd() override;
    // A stop request, or idle (since the accept, or the last data either way)
    // for longer than the idle time-out.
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

private:
    // Which answer the dispatch gives before any site serves the request.
    enum class eRoute { dropUnknownHost, unknownHost, tooManyConnections, tooLarge, lockedOut, regular };

    ereturnvalue receiveAndServe();
    void startRequest();
    // Dispatches the request that has been read and lets it go.
    ereturnvalue answerPending(bool tooLarge);
    // The request's head is complete and its body still to come.
    ereturnvalue awaitBody();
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
    ereturnvalue sendFileBody(sHTTPFileBody& body);
    // Puts bytes that the connection does not own on the wire.
    ereturnvalue sendBytes(std::string_view bytes);
    // After an answer that closes the connection: unless the client sent a
    // whole request and nothing more, reads and drops what it still sends for
    // a moment, so that closing does not reset the connection before the
    // client has read the answer.
    void drainBeforeClose();

    // The request being read; kept between receives until it is complete.
    std::unique_ptr<sHTTPServerRequest> pending;
    // The request object and the response object of the last answer, with the
    // room they grew, kept for the next request.
    std::unique_ptr<sHTTPServerRequest> spareRequest;
    std::unique_ptr<sHTTPServerResponse> reusedResponse;
    bool continueSent = false;
    // The last request answered was read to its end (not refused as too large,
    // malformed or answered before its body).
    bool lastRequestWhole = false;
    std::vector<char> filePiece;
};
