#include "webserver/static_file_answer.h"

#include <cstdint>

#include "foundation/byte_buffer.h"
#include "webserver/file_cache_entry.h"
#include "webserver/server_response.h"

// Until the response can carry a file body to the sender, the bytes are
// copied into the response's own body (files of 2 GiB and more cannot be).
ereturnvalue buildFileAnswer(sHTTPServerResponse& response, const std::string& server, int port,
                             ereturnvalue fetched, sHTTPFileBody& body)
{
    sXPByteBuffer content;
    const ereturnvalue copied = sHTTPFileCacheEntry::copyRange(body, content);
    if (copied != rvOK)
        return copied;
    const bool close = response.closeAfter();
    if (fetched != rvIncomplete)
        return response.makeResponse(content, response.mimeType(), server, port, close, content.size(),
                                     body.modified, false, false, nullptr);
    const auto first = static_cast<std::int64_t>(body.offset);
    return response.makePartialResponse(content, response.mimeType(), server, port, close, first,
                                        first + static_cast<std::int64_t>(body.length) - 1,
                                        static_cast<std::int64_t>(body.fileSize), body.modified, false, nullptr);
}
