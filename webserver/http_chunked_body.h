#pragma once

#include "foundation/result_codes.h"

#include <cstdint>
#include <string_view>

class sXPByteBuffer;

// Limits of chunked framing.
constexpr int32_t httpMaxChunkLine = 4096;          // a size line with its extension
constexpr int64_t httpMaxChunkSize = 0x7FFFFFFF;

// Reads a chunked body as it arrives, byte for byte into the body as received
// (size lines, data, CR LF after the data, last-chunk line and trailer). It keeps
// its place between calls, so every byte is looked at once whatever the pieces.
// A size line is hex digits, optionally ';' and an extension, then LF with or
// without a CR before it; the data must be followed by exactly CR LF; trailer
// lines are header lines and end with an empty line. Trailer fields are not kept.
class sHTTPChunkedReader {
public:
    void reset();

    // Takes bytes from data (used: how many) into body until one chunk, or the
    // last-chunk line, is complete: rvIncomplete then (lastChunkSeen() after the
    // last-chunk line), rvEmpty when the data ran out, rvUnknownFormat for bad
    // framing or numbers, rvLimitExceeded when the body would pass maxBody.
    ereturnvalue readChunk(std::string_view data, size_t& used, sXPByteBuffer& body, int32_t maxBody);
    // After the last chunk: rvOK once the trailer's empty line is taken, rvEmpty
    // for more data, rvUnknownFormat, rvLimitExceeded.
    ereturnvalue readTrailer(std::string_view data, size_t& used, sXPByteBuffer& body, int32_t maxBody);

    bool lastChunkSeen() const { return phase_ == trailerLine || phase_ == done; }

private:
    enum ephase { sizeLine, chunkData, dataCr, dataLf, trailerLine, done };

    ereturnvalue sizeLineByte(char c);
    ereturnvalue endSizeLine(const sXPByteBuffer& body, int32_t maxBody);
    ereturnvalue endTrailerLine(const sXPByteBuffer& body, int32_t maxBody);

    ephase phase_ = sizeLine;
    int64_t size_ = 0;
    int64_t remaining_ = 0;
    int32_t lineLength_ = 0;  // bytes of the current line so far, line end included
    int32_t digits_ = 0;
    bool inExtension_ = false;
    bool pendingCr_ = false;
    int32_t lineStartInBody_ = 0;  // where the current trailer line begins in the body
    int32_t trailerBytes_ = 0;
    int32_t trailerLines_ = 0;
};

// out := the data of a chunked body as received, the chunks joined. rvOK, or
// rvUnknownFormat where the framing is cut short or broken (out then holds the
// data of the chunks before).
ereturnvalue decodeChunkedBody(std::string_view raw, sXPByteBuffer& out);
