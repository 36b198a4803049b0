#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "foundation/byte_buffer.h"
#include "webserver/file_body.h"
#include "webserver/http_connection.h"
#include "webserver/server_response.h"

namespace {

constexpr std::string_view interimContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// The piece of a file streamed from disk that is read, then sent, at a time.
constexpr std::size_t filePieceBytes = 64 * 1024;
// A body up to this size goes out in the head's own send. Sent apart, a small
// body would wait for the client's delayed acknowledgement of the head (the
// sockets keep Nagle's algorithm), some 40 ms per keep-alive request.
constexpr int coalescedBodyBytes = 16 * 1024;

// The file bytes the response carries after its head, or null. Responses do
// not carry file bytes apart from their body yet: a static file's bytes are in
// the body buffer.
sHTTPFileBody* fileBodyOf(sHTTPServerResponse& response)
{
    sHTTPFileBody& body = response.fileBody();
    return body.length > 0 && (body.inMemory() || body.file.isOpen()) ? &body : nullptr;
}

std::int32_t clampedLength(std::uint64_t length)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ereturnvalue sHTTPSecServerConnection::sendResponse(sHTTPServerResponse& response, std::int32_t& bodyBytes)
{
    sXPByteBuffer head;
    sXPByteBuffer body;
    bodyBytes = 0;
    response.writeHead(head, body, bodyBytes);
    // A complete response that carries file bytes: they are its body as well.
    const sHTTPFileBody* file = fileBodyOf(response);
    if (head.size() > 0 && !response.headOnly() && file != nullptr)
        bodyBytes = clampedLength(static_cast<std::uint64_t>(bodyBytes) + file->length);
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
    const std::uint32_t sentBefore = totalSent;
    ereturnvalue result;
    try {
        const bool withBody = !response.headOnly();
        sHTTPFileBody* file = fileBodyOf(response);
        bool bodyPending = withBody && !body.isEmpty() && body.size() > 0;
        bool filePending = withBody && file != nullptr;
        if (bodyPending && !filePending && body.size() <= coalescedBodyBytes) {
            head.appendBuffer(body);
            bodyPending = false;
        } else if (filePending && !bodyPending && file->inMemory() && file->length <= coalescedBodyBytes) {
            head.appendString(file->bytes());
            filePending = false;
        }
        // Larger bodies: the buffers' blocks are handed over, never copied.
        sendBuffer->takeOver(head);
        sendBuffer->setMarks(0, sendBuffer->size());
        result = send();
        if (result == rvOK && bodyPending) {
            sendBuffer->takeOver(body);
            sendBuffer->setMarks(0, sendBuffer->size());
            result = send();
        }
        if (result == rvOK && filePending)
            result = sendFileBody(*file);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    response.setBytesSent(static_cast<std::int32_t>(totalSent - sentBefore));
    return result;
}

ereturnvalue sHTTPSecServerConnection::sendFileBody(sHTTPFileBody& body)
{
    // Held in memory: sent straight from the cache's shared content.
    if (body.inMemory())
        return sendBytes(body.bytes());
    if (filePiece.size() < filePieceBytes)
        filePiece.resize(filePieceBytes);
    for (;;) {
        const long long got = body.readPiece(filePiece.data(), filePiece.size());
        if (got < 0)
            return rvFileError;
        if (got == 0)
            break;
        const ereturnvalue sent = sendBytes(std::string_view(filePiece.data(), static_cast<std::size_t>(got)));
        if (sent != rvOK)
            return sent;
    }
    // A file that shrank while it was sent leaves the promised length short:
    // only closing tells the client.
    return body.delivered() < body.length ? rvFileError : rvOK;
}

ereturnvalue sHTTPSecServerConnection::sendInterimContinue()
{
    return sendBytes(interimContinue);
}

ereturnvalue sHTTPSecServerConnection::sendBytes(std::string_view bytes)
{
    const std::size_t chunk = static_cast<std::size_t>(sendChunk > 0 ? sendChunk : 0x20000);
    for (std::size_t done = 0; done < bytes.size();) {
        const auto piece = static_cast<std::int32_t>(std::min(chunk, bytes.size() - done));
        const ereturnvalue sent = sendPiece(bytes.data() + done, piece);
        if (sent != rvOK)
            return sent;
        done += static_cast<std::size_t>(piece);
        totalSent += static_cast<std::uint32_t>(piece);
    }
    return rvOK;
}
