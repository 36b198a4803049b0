#pragma once

#include "foundation/result_codes.h"
#include "webserver/http_header_map.h"

#include <cstdint>
#include <string>
#include <string_view>

class sXPByteBuffer;

// What a header line is, judged on the line without its line end.
enum eheaderline {
    headerLineField,         // name ':' value
    headerLineContinuation,  // begins with white space: a further value of the previous field
    headerLineMalformed,     // empty name, or no ':'
    headerLineBadName,       // white space inside the name (refused only by strict scans)
};
eheaderline classifyHeaderLine(std::string_view line, size_t& colon);

// The value of a field line, or of a continuation line, without its blanks.
std::string_view headerLineValue(std::string_view line, size_t colon);

struct sHTTPHeadScanOptions {
    bool expectStartLine = true;
    // Without a start line: an empty first line is skipped instead of ending the block.
    bool skipLeadingEmptyLine = false;
    // Strict: the first bad line, or a CR that is not followed by LF, refuses the
    // block at once. Lenient: bad lines only mark the block; a bare CR is data.
    bool strict = true;
    int32_t maxBytes = 0;  // 0: no limit
    int32_t maxLines = 0;  // header lines, continuations included; 0: no limit
};

// Reads one header block (optional start line, header lines, empty line). A line
// ends at LF, with or without a CR before it. The scan is resumable: while it
// returns rvEmpty, call it again with the same bytes plus whatever arrived since,
// and it goes on from where it stopped, so a slowly arriving head is read once.
class sHTTPHeadScanner {
public:
    explicit sHTTPHeadScanner(const sHTTPHeadScanOptions& options) : options_(options) {}

    void reset();
    // data starts at the block's first byte. Results: rvOK (blockLength() is
    // set), rvEmpty (needs more), rvUnknownFormat (malformed), rvLimitExceeded
    // (more than maxBytes or maxLines). Lines go to startLine and headers.
    ereturnvalue scan(std::string_view data, std::string& startLine, sHTTPHeaderMap& headers);

    size_t scanned() const { return pos_; }
    bool started() const { return pos_ > 0; }
    size_t blockLength() const { return blockLength_; }

private:
    // rvOK: go on; rvComplete: the block ended; anything else: the scan's result.
    ereturnvalue takeLine(std::string_view line, std::string& startLine, sHTTPHeaderMap& headers);
    ereturnvalue markMalformed();

    sHTTPHeadScanOptions options_;
    size_t pos_ = 0;        // next byte to look at
    size_t lineStart_ = 0;  // first byte of the line being read
    size_t blockLength_ = 0;
    int32_t lines_ = 0;
    bool haveStartLine_ = false;
    bool firstLineSeen_ = false;
    bool malformed_ = false;
    bool havePrevious_ = false;
    sHTTPHeaderMap::const_iterator previous_;
};

// One header block from position in buffer, lenient (program output). rvOK with
// position past the block, rvEmpty when the block has not ended (or the data is
// empty), rvUnknownFormat when it has not ended and held a bad line; the lines
// read are in headers either way.
ereturnvalue parseHeaderBlock(const sXPByteBuffer& buffer, int& position, bool hasStartLine,
                              std::string& startLine, sHTTPHeaderMap& headers);
