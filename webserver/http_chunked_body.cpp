/*
 * Reads a chunked message body as it arrives and keeps it raw, size lines and trailers included.
 * readChunk goes through size line, data and closing CR LF; after the chunk of size zero,
 * readTrailer takes lines until an empty one. Progress lives in the reader's members, so the input
 * may be cut at any byte between calls. decodeChunkedBody stands apart from the reader: it strips
 * the framing from a raw body that is already whole.
 */
#include "webserver/http_chunked_body.h"

#include "foundation/byte_buffer.h"
#include "foundation/string_utils.h"
#include "webserver/http_body_append.h"
#include "webserver/http_head_scanner.h"
#include "webserver/http_limits.h"

#include <algorithm>

namespace {

constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Appends data[from, to) to the body: the reader keeps the body equal to the
// bytes it has taken.
struct BodyWriter {
    std::string_view data;
    sXPByteBuffer& body;
    int64_t limit;
    size_t written = 0;
    void upTo(size_t used) {
        if (used > written) appendToBody(body, data.substr(written, used - written), limit);
        written = used;
    }
};

}  // namespace

void sHTTPChunkedReader::reset() { *this = sHTTPChunkedReader(); }

// Gives rvOK while the line goes on and rvComplete at its LF. For "1a" the size grows from 1 to 1
// * 16 + 10 = 26. A bare LF ends the line too, but a CR must be followed by LF.
ereturnvalue sHTTPChunkedReader::sizeLineByte(char c) {
    if (++lineLength_ > httpMaxChunkLine) return rvLimitExceeded;
    if (pendingCr_) return c == '\n' ? rvComplete : rvUnknownFormat;
    if (c == '\n') return digits_ > 0 ? rvComplete : rvUnknownFormat;
    if (c == '\r') {
        if (digits_ == 0) return rvUnknownFormat;
        pendingCr_ = true;
        return rvOK;
    }
    if (inExtension_) return rvOK;
    if (c == ';') {
        if (digits_ == 0) return rvUnknownFormat;
        inExtension_ = true;
        return rvOK;
    }
    if (!isHexDigit(c)) return rvUnknownFormat;
    size_ = size_ * 16 + hexDigitValue(c);
    ++digits_;
    // Tested at each digit, so a long row of digits stops as soon as the size passes the maximum.
    return size_ > httpMaxChunkSize ? rvUnknownFormat : rvOK;
}

ereturnvalue sHTTPChunkedReader::endSizeLine(const sXPByteBuffer& body, int32_t maxBody) {
    // The line is in the body already; what the chunk still brings is its data and CR LF.
    const int64_t chunkTotal = static_cast<int64_t>(lineLength_) + size_ + (size_ > 0 ? 2 : 0);
    if (chunkTotal > INT32_MAX) return rvUnknownFormat;
    // Refuses a chunk before its data arrives. The line is taken off because chunkTotal counts it
    // again: a body of 100 bytes ending in "1a" CR LF gives 100 - 4 + (4 + 26 + 2) = 128 to hold
    // against maxBody.
    if (static_cast<int64_t>(body.size()) - lineLength_ + chunkTotal > maxBody) return rvLimitExceeded;
    pendingCr_ = false;
    if (size_ == 0) {
        phase_ = trailerLine;
        // Marks where the first trailer line will begin, for endTrailerLine to find it.
        lineStartInBody_ = body.size();
        lineLength_ = 0;
        return rvIncomplete;
    }
    phase_ = chunkData;
    remaining_ = size_;
    return rvOK;
}

ereturnvalue sHTTPChunkedReader::readChunk(std::string_view data, size_t& used,
                                           sXPByteBuffer& body, int32_t maxBody) {
    used = 0;
    BodyWriter writer{data, body, maxBody};
    while (used < data.size()) {
        switch (phase_) {
        case sizeLine: {
            const ereturnvalue r = sizeLineByte(data[used++]);
            if (r == rvOK) break;
            if (r != rvComplete) return r;
            // endSizeLine measures the body, so the size line has to be in it first.
            writer.upTo(used);
            const ereturnvalue next = endSizeLine(body, maxBody);
            if (next != rvOK) return next;
            break;
        }
        case chunkData: {
            const size_t take = static_cast<size_t>(
                std::min<int64_t>(remaining_, static_cast<int64_t>(data.size() - used)));
            // Data is only counted here; the writer appends it later in one run with the bytes
            // around it.
            used += take;
            remaining_ -= static_cast<int64_t>(take);
            if (remaining_ == 0) phase_ = dataCr;
            break;
        }
        case dataCr:
            if (data[used++] != '\r') return rvUnknownFormat;
            phase_ = dataLf;
            break;
        case dataLf:
            if (data[used++] != '\n') return rvUnknownFormat;
            writer.upTo(used);
            *this = sHTTPChunkedReader();
            // Returns after each chunk with the reader fresh for the next size line; used tells
            // the caller where the rest of the input starts.
            return rvIncomplete;
        case trailerLine:
        case done:
            writer.upTo(used);
            return rvIncomplete;
        }
    }
    writer.upTo(used);
    return rvEmpty;
}

ereturnvalue sHTTPChunkedReader::endTrailerLine(const sXPByteBuffer& body, int32_t maxBody) {
    // A line may have come in over several calls, so it is read back from the body, not from the
    // current input. The caller has just written it up to its LF.
    std::string_view line = body.view().substr(static_cast<size_t>(lineStartInBody_));
    line.remove_suffix(1);  // LF
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lineStartInBody_ = body.size();
    pendingCr_ = false;
    if (body.size() > maxBody) return rvLimitExceeded;
    if (line.empty()) {
        phase_ = done;
        return rvComplete;
    }
    // Counts the current line before the check below, so a value above 1 there means that an
    // earlier line exists.
    if (++trailerLines_ > httpMaxHeaderLines) return rvLimitExceeded;
    size_t colon = 0;
    const eheaderline kind = classifyHeaderLine(line, colon);
    // A continuation line needs a field line before it.
    if (kind == headerLineField || (kind == headerLineContinuation && trailerLines_ > 1))
        return rvOK;
    return rvUnknownFormat;
}

ereturnvalue sHTTPChunkedReader::readTrailer(std::string_view data, size_t& used,
                                             sXPByteBuffer& body, int32_t maxBody) {
    used = 0;
    if (phase_ == done) return rvOK;
    if (phase_ != trailerLine) return rvPrograming;
    BodyWriter writer{data, body, maxBody};
    while (used < data.size()) {
        const char c = data[used++];
        // Runs over all trailer lines together and across calls, unlike lineLength_, which limits
        // a single size line.
        if (++trailerBytes_ > httpMaxHeadBytes) return rvLimitExceeded;
        if (pendingCr_ && c != '\n') return rvUnknownFormat;
        if (c == '\r') {
            pendingCr_ = true;
        } else if (c == '\n') {
            writer.upTo(used);
            const ereturnvalue r = endTrailerLine(body, maxBody);
            if (r == rvComplete) return rvOK;
            if (r != rvOK) return r;
        }
    }
    writer.upTo(used);
    return rvEmpty;
}

ereturnvalue decodeChunkedBody(std::string_view raw, sXPByteBuffer& out) {
    out.clear();
    size_t pos = 0;
    for (;;) {
        const size_t lf = raw.find('\n', pos);
        if (lf == std::string_view::npos) return rvUnknownFormat;
        int64_t size = 0;
        size_t i = pos;
        // Stops at the first character that is no hex digit, so an extension up to the LF is
        // passed over. The size test in the condition keeps the multiplication from overflowing.
        for (; i < lf && isHexDigit(raw[i]) && size <= httpMaxChunkSize; ++i)
            size = size * 16 + hexDigitValue(raw[i]);
        if (i == pos || size > httpMaxChunkSize) return rvUnknownFormat;
        pos = lf + 1;
        if (size == 0) return rvOK;
        // The chunk's data and its CR LF must both be there; on this return out still holds the
        // chunks decoded before.
        if (static_cast<int64_t>(raw.size() - pos) < size + 2) return rvUnknownFormat;
        // The decoded bytes are fewer than the raw bytes left, so one reservation at the first
        // chunk does for all of them.
        if (out.isEmpty()) out.reserve(static_cast<int>(raw.size() - pos));
        out.append(raw.data() + pos, static_cast<int>(size));
        pos += static_cast<size_t>(size) + 2;
    }
}
