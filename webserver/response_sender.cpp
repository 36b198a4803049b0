#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/byte_buffer.h"
#include "webserver/file_body.h"
#include "webserver/counter_clamp.h"
#include "webserver/http_connection.h"
#include "webserver/server_response.h"

namespace {

constexpr std::string_view interimContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The file bytes the response carries after its head and body, or null.
sHTTPFileBody* fileBodyOf(sHTTPServerResponse& response)
{
    sHTTPFileBody& body = response.fileBody();
    return body.length > 0 && (body.inMemory() || body.file.isOpen()) ? &body : nullptr;
}

}  // namespace

ereturnvalue sHTTPSecServerConnection::sendResponse(sHTTPServerResponse& response, std::int32_t& bodyBytes)
{
    // The head is written in the connection's send buffer, whose block serves
    // answer after answer.
    sXPByteBuffer& head = *sendBuffer;
    sXPByteBuffer body;
    bodyBytes = 0;
    response.writeHead(head, body, bodyBytes);
    // A complete response that carries file bytes: they are its body as well.
    const sHTTPFileBody* file = fileBodyOf(response);
    if (head.size() > 0 && !response.headOnly() && file != nullptr)
        bodyBytes = clampCounter(static_cast<std::uint64_t>(bodyBytes) + file->length);
    ereturnvalue result = sendBuffers(response, head, body);
    if (result == rvOK && response.closeAfter())
        result = rvAbandon;
    return result;
}

ereturnvalue sHTTPSecServerConnection::sendBuffers(sHTTPServerResponse& response, sXPByteBuffer& head,
                                                   sXPByteBuffer& body)
{
    if (head.isEmpty() || head.size() == 0)
        return rvOK;
    const auto sentBefore = totalSent;
    ereturnvalue result;
    try {
        const bool withBody = !response.headOnly();
        sHTTPFileBody* file = fileBodyOf(response);
        // Head, body and small file bytes held in memory leave together, in as
        // few calls as the system takes and without being copied together, so
        // the answer never waits for the client's acknowledgement of a part.
        // Larger file bytes follow at once from their pages or from the file
        // on disk, handed to the socket by the system.
        std::string_view pieces[3];
        std::size_t count = 0;
        pieces[count++] = head.view();
        if (withBody && !body.isEmpty() && body.size() > 0)
            pieces[count++] = body.view();
        int fileHandle = -1;
        if (withBody && file != nullptr) {
            fileHandle = file->inMemory() ? file->content->pagesHandle() : file->file.handle();
            if (file->inMemory() && fileHandle < 0)
                pieces[count++] = file->bytes();
        }
        result = sendGathered(std::span(pieces, count), fileHandle >= 0);
        if (result == rvOK && fileHandle >= 0)
            result = sendFileBody(*file, fileHandle);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    // Counted as wide as the connection counts; the 32-bit field stops at its top.
    response.setBytesSent(clampCounter(static_cast<std::uint64_t>(totalSent - sentBefore)));
    return result;
}

ereturnvalue sHTTPSecServerConnection::sendFileBody(const sHTTPFileBody& body, int handle)
{
    std::uint64_t sent = 0;
    const ereturnvalue result = sendFileRange(handle, body.offset, body.length, sent);
    // A file that shrank while it was sent leaves the promised length short:
    // only closing tells the client.
    return result == rvOK && sent < body.length ? rvFileError : result;
}

ereturnvalue sHTTPSecServerConnection::sendInterimContinue()
{
    return sendBytes(interimContinue);
}

ereturnvalue sHTTPSecServerConnection::sendBytes(std::string_view bytes)
{
    return sendGathered(std::span(&bytes, 1));
}
