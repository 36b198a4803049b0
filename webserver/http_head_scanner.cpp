/*
 * Reads a start line and header fields out of bytes that may arrive in pieces. The scanner keeps
 * offsets, not pointers, so each call must pass the data from the head's first byte on, with the
 * same start line and header map, until the result is no longer rvEmpty. scan cuts out lines and
 * enforces the byte limit, and takeLine decides what each line means. A strict scan stops at the
 * first malformed line, while a lenient one notes it and goes on. reset is needed before the next
 * head.
 */
#include "webserver/http_head_scanner.h"

#include "foundation/byte_buffer.h"

#include <cstring>

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The white space that makes a line a continuation line.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

// Position of the first CR in [from, to) that a byte other than LF follows; npos
// when none. A CR that ends the data is not bare yet: its next byte is to come.
size_t findBareCr(std::string_view data, size_t from, size_t to) {
    // The byte after a CR is looked up in data, not in the range, so a CR just before the LF at
    // position to is recognised as part of a line end.
    while (from < to) {
        const void* hit = std::memchr(data.data() + from, '\r', to - from);
        if (!hit) return std::string_view::npos;
        const size_t cr = static_cast<const char*>(hit) - data.data();
        if (cr + 1 < data.size() && data[cr + 1] != '\n') return cr;
        from = cr + 1;
    }
    return std::string_view::npos;
}

}  // namespace

// A continuation line leaves colon at npos, which makes headerLineValue take the whole line. "Host
// : x" is a bad name because of the blank before the colon, and ": x" is malformed with colon at
// 0.
eheaderline classifyHeaderLine(std::string_view line, size_t& colon) {
    colon = std::string_view::npos;
    if (!line.empty() && isSpace(line.front())) return headerLineContinuation;
    colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return headerLineMalformed;
    for (size_t i = 0; i < colon; ++i)
        if (isBlank(line[i])) return headerLineBadName;
    return headerLineField;
}

std::string_view headerLineValue(std::string_view line, size_t colon) {
    return trim(colon == std::string_view::npos ? line : line.substr(colon + 1));
}

void sHTTPHeadScanner::reset() {
    pos_ = 0;
    lineStart_ = 0;
    blockLength_ = 0;
    lines_ = 0;
    haveStartLine_ = false;
    firstLineSeen_ = false;
    malformed_ = false;
    havePrevious_ = false;
}

ereturnvalue sHTTPHeadScanner::scan(std::string_view data, std::string& startLine,
                                    sHTTPHeaderMap& headers) {
    // The head is already complete: a repeated call must not add its fields twice.
    if (blockLength_ > 0) return rvOK;
    // Look at no more than one byte past the limit: the same bytes decide the
    // result however the data was split.
    if (options_.maxBytes > 0 && data.size() > static_cast<size_t>(options_.maxBytes))
        data = data.substr(0, static_cast<size_t>(options_.maxBytes) + 1);
    const size_t n = data.size();
    while (pos_ < n) {
        const void* hit = std::memchr(data.data() + pos_, '\n', n - pos_);
        const size_t lf = hit ? static_cast<const char*>(hit) - data.data() : n;
        if (options_.strict && findBareCr(data, pos_, lf) != std::string_view::npos)
            return rvUnknownFormat;
        // Only pos_ moves on; lineStart_ stays, so the line is cut whole once its LF arrives.
        if (!hit) {
            // Look at a CR at the very end again once its next byte is there.
            pos_ = (data[n - 1] == '\r') ? n - 1 : n;
            if (options_.maxBytes > 0 && n > static_cast<size_t>(options_.maxBytes))
                return rvLimitExceeded;
            break;
        }
        // With maxBytes 10, an LF at index 9 is the last one accepted, and 11 bytes without an LF
        // are already too many. Ten bytes without one still wait for more.
        if (options_.maxBytes > 0 && lf >= static_cast<size_t>(options_.maxBytes))
            return rvLimitExceeded;
        std::string_view line = data.substr(lineStart_, lf - lineStart_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = lineStart_ = lf + 1;
        const ereturnvalue r = takeLine(line, startLine, headers);
        if (r == rvComplete) {
            // The length includes the empty line's own end: "A: 1", CR LF, CR LF gives 8 when no
            // start line is expected.
            blockLength_ = pos_;
            return rvOK;
        }
        if (r != rvOK) return r;
    }
    // A lenient scan that met a malformed line accepts the head if its empty line arrives, but
    // does not report a cut-off one as merely waiting for data.
    return malformed_ ? rvUnknownFormat : rvEmpty;
}

ereturnvalue sHTTPHeadScanner::markMalformed() {
    malformed_ = true;
    return options_.strict ? rvUnknownFormat : rvOK;
}

ereturnvalue sHTTPHeadScanner::takeLine(std::string_view line, std::string& startLine,
                                        sHTTPHeaderMap& headers) {
    const bool firstLine = !firstLineSeen_;
    firstLineSeen_ = true;
    if (options_.expectStartLine && !haveStartLine_) {
        // Blank lines and white space before the start line are skipped.
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        if (!line.empty()) {
            startLine.assign(line);
            haveStartLine_ = true;
        }
        return rvOK;
    }
    // Only the very first line may be skipped as empty; a second empty line ends the block, even
    // with no fields read.
    if (line.empty()) {
        if (firstLine && options_.skipLeadingEmptyLine) return rvOK;
        return rvComplete;
    }
    // Continuation and malformed lines count too, the start line does not. With maxLines 2 the
    // third line is refused, and 0 means no limit.
    if (options_.maxLines > 0 && ++lines_ > options_.maxLines) return rvLimitExceeded;

    size_t colon = 0;
    const eheaderline kind = classifyHeaderLine(line, colon);
    if (kind == headerLineContinuation) {
        if (!havePrevious_) return markMalformed();
        headers.addBeside(previous_, headerLineValue(line, colon));
        return rvOK;
    }
    if (kind == headerLineMalformed || (kind == headerLineBadName && options_.strict)) {
        const ereturnvalue r = markMalformed();
        // A lenient scan keeps a line without ':' as a name with an empty value.
        if (r == rvOK && colon == std::string_view::npos) headers.add(line, {});
        return r;
    }
    // A lenient scan also comes here for a name with blanks in it and stores the name as it
    // stands.
    const auto entry = headers.insert(line.substr(0, colon), headerLineValue(line, colon));
    // After a malformed line the remembered entry stays put: in a lenient scan of "A: 1", "junk",
    // "B: 2", " x", the x is added beside A.
    if (!malformed_) {
        previous_ = entry;
        havePrevious_ = true;
    }
    return rvOK;
}

// A lenient scan in one go, with no state kept for a later call. position moves past the block
// only on rvOK; on other results startLine and headers may already hold what was read.
ereturnvalue parseHeaderBlock(const sXPByteBuffer& buffer, int& position, bool hasStartLine,
                              std::string& startLine, sHTTPHeaderMap& headers) {
    const std::string_view all = buffer.view();
    if (position < 0 || static_cast<size_t>(position) >= all.size()) return rvEmpty;
    sHTTPHeadScanOptions options;
    options.expectStartLine = hasStartLine;
    // With a start line expected, takeLine already skips the blank lines before it.
    options.skipLeadingEmptyLine = !hasStartLine;
    options.strict = false;
    sHTTPHeadScanner scanner(options);
    const ereturnvalue r = scanner.scan(all.substr(position), startLine, headers);
    if (r == rvOK) position += static_cast<int>(scanner.blockLength());
    return r;
}
