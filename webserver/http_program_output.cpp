#include "webserver/http_response.h"

#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/http_head_scanner.h"

namespace {

bool isStatusName(std::string_view name) {
    return name.size() == 6 && strCompareNoCase(name, "Status") == 0;
}

// A CR, LF or NUL in a value would let the program write lines of its own into
// the head; such a line is not taken.
bool isSafeValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The framing of the answer is the server's: the program's own lines about it
// would contradict what is sent.
bool isFramingHeader(ehttpheader id) {
    return id == hdrContentLength || id == hdrTransferEncoding || id == hdrConnection;
}

}  // namespace

ereturnvalue sHTTPResponse::parseProgramOutput(sXPByteBuffer& output) {
    sHTTPHeaderMap lines;
    std::string unusedStartLine;
    int headLength = 0;
    parseHeaderBlock(output, headLength, false, unusedStartLine, lines);
    if (headLength > 0) {
        output.setMarks(0, headLength);
        output.compact();
        output.setMarks(0, output.size());
    }

    bool hasType = false;
    bool redirect = false;
    for (const auto& [name, value] : lines) {
        const ehttpheader id = headerIdOfName(name);
        if (id == hdrUnknown) {
            if (!isStatusName(name)) continue;
            std::string word, rest;
            strSplitFirst(value, word, rest, "");
            const ehttpstatus status = statusIndexOfCode(strToInt(word));
            if (status == httpStatusUnknown) {
                state_ = rvTypeUnknown;
                continue;
            }
            setVersion(1, 1);
            setStatus(status);
            buildStartLine();
            continue;
        }
        if (isFramingHeader(id)) continue;
        if (!isSafeValue(value)) {
            sXPSystemLog::instance()->log(logWarning, "Program output header left out: line break or NUL in it",
                                          name);
            continue;
        }
        switch (id) {
        case hdrContentType:
            setHeader(id, value);
            if (!value.empty()) hasType = true;
            break;
        case hdrLocation:
            if (value.empty()) break;
            setHeader(id, value);
            setVersion(1, 1);
            setStatus(httpStatusFound);
            buildStartLine();
            redirect = true;
            break;
        case hdrSetCookie:
            addHeader(id, value);
            break;
        default:
            setHeader(id, value);
            break;
        }
    }

    if (hasType) {
        if (output.size() > 0) body_.takeOver(output);
    } else if (!redirect) {
        state_ = rvTypeUnknown;
        return state_;
    }
    // A redirect without a type leaves the rest of the output where it is.
    if (statusHasNoBody(status_)) {
        // A body after 204 or 304 would be read as the start of the next response.
        body_.clear();
        removeHeader(hdrContentLength);
    } else {
        setContentLength(body_.size());
    }
    return state_;
}
