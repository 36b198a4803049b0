#include "webserver/static_file_answer.h"

#include <cstdint>
#include <utility>

#include "foundation/byte_buffer.h"
#include "webserver/server_response.h"

// The answer carries the cache's bytes as they are: the shared content of a
// file held in memory, or the open file of one too large to hold, which the
// sender reads in pieces. Nothing is copied here.
ereturnvalue buildFileAnswer(sHTTPServerResponse& response, const std::string& server, int port,
                             ereturnvalue fetched, sHTTPFileBody& body)
{
    sXPByteBuffer none;
    const bool close = response.closeAfter();
    ereturnvalue built;
    if (fetched == rvIncomplete) {
        const auto first = static_cast<std::int64_t>(body.offset);
        built = response.makePartialResponse(none, response.mimeType(), server, port, close, first,
                                             first + static_cast<std::int64_t>(body.length) - 1,
                                             static_cast<std::int64_t>(body.fileSize), body.modified, false,
                                             nullptr);
    } else {
        built = response.makeResponse(none, response.mimeType(), server, port, close,
                                      static_cast<std::int64_t>(body.length), body.modified, false, false,
                                      nullptr);
        // The builder counts only a body held in the response.
        response.setHeader(hdrContentLength, std::to_string(body.length));
    }
    if (built == rvOK)
        response.fileBody() = std::move(body);
    return built;
}
