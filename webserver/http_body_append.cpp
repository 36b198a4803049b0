/*
 * Adds a piece to a message body, first enlarging the block when the piece does not fit.
 */
#include "webserver/http_body_append.h"

#include "foundation/byte_buffer.h"

#include <algorithm>

void appendToBody(sXPByteBuffer& body, std::string_view bytes, int64_t limit) {
    if (bytes.empty()) return;
    const int64_t needed = static_cast<int64_t>(body.endMark()) + static_cast<int64_t>(bytes.size());
    if (needed > INT32_MAX) throw rvMemAlloc;
    if (needed > body.capacity()) {
        int64_t target = std::max<int64_t>(static_cast<int64_t>(body.capacity()) * 2, 4096);
        // The limit caps the doubling, not the need: capacity 4096, limit 6000 and 5000 needed
        // reserve min(8192, 6000) = 6000.
        target = std::min(target, std::max(limit, needed));
        target = std::min<int64_t>(std::max(target, needed), INT32_MAX);
        if (body.reserve(static_cast<int>(target)) != rvOK) throw rvMemAlloc;
    }
    body.append(bytes.data(), static_cast<int>(bytes.size()));
}
