/*
 * Answers GET and HEAD for a plain file out of the shared file cache. Size and date are looked up
 * first, since the HEAD answer, the range check and the date check depend on them; content is
 * fetched only once these have not settled the answer. Refusals set a status and return an error
 * code, which makes handleRequest build the error page.
 */
#include <cstdint>

#include "foundation/byte_buffer.h"
#include "webserver/byte_range.h"
#include "webserver/file_cache.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/static_file_answer.h"
#include "webserver/web_site.h"

ereturnvalue sHTTPWebSite::serveStaticFile(const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    const bool headOnly = request.method() == httpMethodHead;
    response.setHeadOnly(headOnly);
    if (!headOnly && request.method() != httpMethodGet) {
        response.setStatus(httpStatusBadRequest);
        return rvError;
    }
    sHTTPFileCache* cache = sHTTPFileCache::instance();
    std::uint64_t size = 0;
    sXPDateTime modified;
    if (cache->fileInfo(response.filePath(), size, modified) != rvOK) {
        response.setStatus(httpStatusNotFound);
        return rvNotFound;
    }

    // 200 without a body: a HEAD answer tells the length a GET would get.
    const auto answerWithoutBody = [&](std::uint64_t length) {
        // The buffer stays empty, so the length is passed separately: HEAD on a 5000-byte file
        // announces 5000 and sends nothing.
        sXPByteBuffer none;
        const ereturnvalue built = response.makeResponse(none, response.mimeType(), serverHeader_, serverPort_,
                                                         response.closeAfter(), static_cast<std::int64_t>(length),
                                                         modified, false, false, nullptr);
        if (built != rvOK)
            response.setStatus(httpStatusInternalServerError);
        return built;
    };
    // Neither the date nor the range counts for HEAD.
    if (headOnly)
        return answerWithoutBody(size);

    std::int64_t first = -1;
    std::int64_t last = -1;
    // Checked before the date, so an unsatisfiable range is refused even when the file is
    // unchanged.
    if (fitByteRange(request.hasRange, request.rangeStart, request.rangeEnd, size, first, last) == rvInvalidInput) {
        response.setStatus(httpStatusRangeNotSatisfiable);
        return rvInvalidInput;
    }
    // Equal times count as unchanged; a blank date on either side skips the test. The answer is
    // complete here, and its rvOK keeps handleRequest from building another.
    if (!request.ifModifiedSince.isBlank() && !modified.isBlank() && modified <= request.ifModifiedSince) {
        response.setStatus(httpStatusNotModified);
        return fillErrorResponse(response, nullptr);
    }
    // An empty file is there all the same, though the cache holds no content for it.
    if (size == 0)
        return answerWithoutBody(0);

    sHTTPFileBody body;
    const ereturnvalue fetched = cache->fetch(response.filePath(), first, last, body);
    if (fetched == rvInvalidInput) {
        response.setStatus(httpStatusRangeNotSatisfiable);
        return rvInvalidInput;
    }
    // rvIncomplete is a usable result, but zero bytes are not: rvOK with length 0 becomes
    // rvNotFound, because handleRequest would take rvOK as already answered.
    if ((fetched != rvOK && fetched != rvIncomplete) || body.length == 0) {
        response.setStatus(httpStatusNotFound);
        return fetched == rvOK || fetched == rvIncomplete ? rvNotFound : fetched;
    }
    const ereturnvalue built = buildFileAnswer(response, serverHeader_, serverPort_, fetched, body);
    if (built != rvOK)
        response.setStatus(httpStatusInternalServerError);
    return built;
}
