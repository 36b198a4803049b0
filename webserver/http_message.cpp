/*
 * Turns received bytes into a message and a message back into a head and a body. Each feed goes on
 * from state_: while that is rvEmpty, the head scanner fills startLine_ and headers_; once the
 * head is whole, the start line, the Connection header and the body framing are worked out, and
 * rvIncomplete leads on to the body readers within the same call. Derived classes supply
 * parseStartLine and startBody, after which bodyMode_ decides which reader runs. Header access by
 * id or by name meets in headers_, which stores canonical names.
 */
#include "webserver/http_message.h"

#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/http_body_append.h"
#include "webserver/http_limits.h"

#include <vector>

namespace {

// The largest block that feed leaves in a drained receive buffer for the next request.
constexpr int keptReceiveBlockBytes = 64 * 1024;

sHTTPHeadScanOptions requestHeadOptions() {
    sHTTPHeadScanOptions options;
    options.expectStartLine = true;
    options.strict = true;
    options.maxBytes = httpMaxHeadBytes;
    options.maxLines = httpMaxHeaderLines;
    return options;
}

// rvEmpty and rvIncomplete only mean that more bytes are needed; every other result but rvOK ends
// the parse.
bool isParseFailure(ereturnvalue state) {
    return state != rvOK && state != rvEmpty && state != rvIncomplete;
}

// A plain loop: find_first_of asks the set of three once per byte, and every
// header of every answer passes through here.
bool holdsLineBreakOrNul(std::string_view text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// A decimal number of digits only, at most 2^31 - 1.
bool readPlainDecimal(std::string_view text, int32_t& value) {
    // No digits is not zero: an empty value is refused, as are signs and blanks.
    if (text.empty()) return false;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        // Checked after each digit, so n never gets near the int64_t range however long the text
        // is: 2147483647 passes, 2147483648 stops here. On failure value is left as it was.
        if (n > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

void logHeaderLeftOut(std::string_view name) {
    // The log writes control bytes escaped, so the name cannot break its line.
    sXPSystemLog::instance()->log(logWarning, "HTTP header left out: line break or NUL in it",
                                  name.substr(0, 64));
}

// The unread part of the buffer, empty when position is at or past the end. It is a view of the
// buffer's own bytes, so it must not be used after the buffer changes.
std::string_view rest(const sXPByteBuffer& buffer, int position) {
    const std::string_view all = buffer.view();
    if (position < 0 || static_cast<size_t>(position) >= all.size()) return {};
    return all.substr(static_cast<size_t>(position));
}

}  // namespace

sHTTPMessage::sHTTPMessage() : maxBody_(httpDefaultMaxBodyBytes), headScanner_(requestHeadOptions()) {}

// Leaves the version at 0.0, unlike a new message, until a start line or setVersion gives one.
// maxBody_ is not touched, since feed calls this at the start of a head and must not lose the
// limit that was set.
void sHTTPMessage::clear() {
    state_ = rvEmpty;
    inputEnded_ = false;
    close_ = false;
    startLine_.clear();
    rawStartLine_.clear();
    headers_.clear();
    body_.clear();
    majorVersion_ = 0;
    minorVersion_ = 0;
    bodyMode_ = httpBodyUndecided;
    contentLength_ = 0;
    trailerNext_ = false;
    // The head scanner holds an iterator to a stored header, which does not outlive the clearing
    // of headers_, so the two are reset together.
    resetParser();
}

void sHTTPMessage::restart() {
    clear();
    majorVersion_ = 1;
    minorVersion_ = 1;
    // The body limit falls back to the default here, so a caller with its own limit has to set it
    // again after each restart.
    maxBody_ = httpDefaultMaxBodyBytes;
}

void sHTTPMessage::resetParser() {
    headScanner_.reset();
    chunkReader_.reset();
}

void sHTTPMessage::describe(std::string&, int) const {}

ereturnvalue sHTTPMessage::processConnectionHeader() {
    if (const std::string* value = findHeader(hdrConnection)) {
        std::vector<std::string> parts;
        // The parts are copies, so removing headers below cannot pull the text away from under the
        // loop, even if a part names Connection itself.
        strSplit(",", *value, parts, true, true, 0);
        for (std::string& part : parts) {
            if (part == "close") close_ = true;
            else removeHeaderByName(std::move(part));
        }
    }
    // Connection and the headers it names concern this one hop; once close_ is set they are taken
    // out of the store.
    removeHeader(hdrConnection);
    return rvOK;
}

ereturnvalue sHTTPMessage::finalizeHeaders() {
    removeHeader(hdrProxyConnection);
    return rvOK;
}

ereturnvalue sHTTPMessage::parseStartLine(const sXPByteBuffer&) { return rvOK; }

// A class that parses messages must override this: with the base version, feed fails as soon as a
// head is complete.
ereturnvalue sHTTPMessage::startBody() { return rvError; }

bool sHTTPMessage::noBodyByStatus() const { return false; }

void sHTTPMessage::buildStartLine() {}

// ---- version

ereturnvalue sHTTPMessage::setVersion(int major, int minor) {
    // The numbers are stored even when checkVersion refuses them; only 1.0 and 1.1 pass.
    majorVersion_ = major;
    minorVersion_ = minor;
    return checkVersion();
}

ereturnvalue sHTTPMessage::checkVersion() const {
    return (majorVersion_ == 1 && (minorVersion_ == 0 || minorVersion_ == 1)) ? rvOK : rvNotSupported;
}

ereturnvalue sHTTPMessage::parseHttpVersion(std::string_view text) {
    // The size test comes first and makes the fixed positions valid: in "HTTP/1.1" the digits are
    // at 5 and 7 and the dot at 6. A character that is no digit gives a number that checkVersion
    // refuses, such as 'A' - '0' = 17.
    if (text.size() == 8 && strCompareNoCaseN(text, "HTTP/", 5) == 0 && text[6] == '.') {
        majorVersion_ = text[5] - '0';
        minorVersion_ = text[7] - '0';
    } else {
        majorVersion_ = 0;
        minorVersion_ = 0;
    }
    return checkVersion();
}

void sHTTPMessage::formatHttpVersion(std::string& out) const {
    out += "HTTP/";
    strAppendInt(out, majorVersion_);
    out += '.';
    strAppendInt(out, minorVersion_);
}

// ---- headers

ereturnvalue sHTTPMessage::addHeader(ehttpheader id, std::string_view value) {
    // Adds beside values already stored under the id, while setHeader replaces them all.
    headers_.insertCanonical(canonicalHeaderNameOf(id), value);
    return rvOK;
}

ereturnvalue sHTTPMessage::addHeaderByName(std::string_view name, std::string_view value) {
    return headers_.add(name, value);
}

ereturnvalue sHTTPMessage::setHeader(ehttpheader id, std::string_view value) {
    return headers_.replaceCanonical(canonicalHeaderNameOf(id), value);
}

ereturnvalue sHTTPMessage::setHeaderByName(std::string_view name, std::string_view value) {
    return headers_.replace(name, value);
}

ereturnvalue sHTTPMessage::setHeaderInt(ehttpheader id, int n) {
    return setHeader(id, std::to_string(n));
}

ereturnvalue sHTTPMessage::setHeaderDate(ehttpheader id, const sXPDateTime& date) {
    // Each thread writes its dates through one text, which keeps its room.
    thread_local std::string text;
    date.toHttpText(text);
    return setHeader(id, text);
}

ereturnvalue sHTTPMessage::setHeaderNow(ehttpheader id) {
    sXPFileTime now;
    now.setNow();
    // The text changes once a second, and every answer carries it: each
    // thread keeps the text of the last second it wrote.
    thread_local std::int64_t textSecond = -1;
    thread_local std::string text;
    // Whole seconds, as the cached text is good for any time within the same one. The start value
    // -1 makes a thread's first call write the text.
    const std::int64_t second = now.ticks / ticksPerSecond;
    if (second != textSecond) {
        sXPDateTime(now).toHttpText(text);
        textSecond = second;
    }
    return setHeader(id, text);
}

ereturnvalue sHTTPMessage::copyHeader(ehttpheader to, ehttpheader from) {
    const std::string* value = findHeader(from);
    if (!value) return rvNotFound;
    // The value lies in the store that is about to change. The store copies it into the new entry
    // before it removes the old ones, so to and from may be the same id.
    return setHeader(to, *value);
}

void sHTTPMessage::addHeaders(const sHTTPExtraHeaders* extra) {
    if (!extra) return;
    // These go in beside headers of the same id that are already there; nothing is replaced.
    for (const auto& [id, value] : *extra) addHeader(id, value);
}

// The pointer leads into the store and must not be used once that entry is removed or the headers
// are cleared, because the entry's strings are reused for later headers.
const std::string* sHTTPMessage::findHeader(ehttpheader id) const {
    return headers_.first(canonicalHeaderNameOf(id));
}

ereturnvalue sHTTPMessage::getHeader(ehttpheader id, std::string& value) const {
    const std::string* found = findHeader(id);
    if (!found) return rvNotFound;
    value = *found;
    return rvOK;
}

ereturnvalue sHTTPMessage::removeHeader(ehttpheader id) {
    // Nothing to remove gives rvEmpty, not the rvNotFound of getHeader.
    return headers_.remove(canonicalHeaderNameOf(id)) > 0 ? rvOK : rvEmpty;
}

ereturnvalue sHTTPMessage::removeHeaderByName(std::string name) {
    // The lookup compares bytes, so a name such as "keep-alive" must become "Keep-Alive" to match.
    // The parameter is a copy because it is changed in place.
    canonicalHeaderName(name);
    return headers_.remove(name) > 0 ? rvOK : rvEmpty;
}

ereturnvalue sHTTPMessage::clearHeaders() {
    headers_.clear();
    // A head scan in progress refers to the lines it stored: start it again.
    if (state_ == rvEmpty) headScanner_.reset();
    return rvOK;
}

bool sHTTPMessage::isKeepAlive() const {
    const std::string* value = findHeader(hdrConnection);
    return value && value->size() == 10 && strCompareNoCase(*value, "Keep-Alive") == 0;
}

bool sHTTPMessage::asksToClose() const {
    const std::string* value = findHeader(hdrConnection);
    if (value && value->size() == 5 && strCompareNoCase(*value, "close") == 0) return true;
    // HTTP/1.1 stays open unless told otherwise; HTTP/1.0 closes unless it asks for Keep-Alive.
    return majorVersion() == 1 && minorVersion() == 0 && !isKeepAlive();
}

// ---- parsing

ereturnvalue sHTTPMessage::feed(sXPByteBuffer& buffer, bool inputEnded) {
    // Counts the bytes used up in this call. It stays 0 while the head is incomplete, so the
    // buffer keeps the whole head for the next scan, which needs the same bytes again.
    int position = 0;
    // A head scan resumes where it stopped while the buffer still holds what it saw.
    const bool resuming = state_ == rvEmpty && headScanner_.started() &&
                          static_cast<size_t>(buffer.size()) >= headScanner_.scanned();
    // A new head, or a buffer now shorter than what was scanned: the old position means nothing
    // here, so the parse starts afresh.
    if (state_ == rvEmpty && !resuming) clear();
    // Set after clear, which would wipe it, and kept over later calls: an until-close body ends by
    // it.
    if (inputEnded) inputEnded_ = true;

    if (state_ == rvEmpty) state_ = takeHead(buffer, position);
    // Not an else: a head completed just above goes straight on to the body bytes that came with
    // it.
    if (state_ == rvIncomplete) {
        state_ = readBody(buffer, position);
        // After a failure the start of a next message cannot be told, so the rest of the input is
        // dropped too.
        if (isParseFailure(state_)) position = buffer.size();
    } else if (isParseFailure(state_)) {
        position = buffer.size();  // a refused head: what was received goes
    }
    if (position > 0 && position >= buffer.size() && buffer.capacity() <= keptReceiveBlockBytes) {
        // All used: the next request is received into the same block, unless
        // a large body made it too large to keep.
        buffer.clearKeepingBlock();
    } else if (position > 0) {
        // The marks frame the used bytes for compact to take out; then they are set around what
        // stays, which may be the start of the next message.
        buffer.setMarks(0, position);
        buffer.compact();
        buffer.setMarks(0, buffer.size());
    }
    // A failure of finalizeHeaders becomes the state of the message. Feeding a message that is
    // already complete uses no bytes but comes through here again.
    if (state_ == rvOK) state_ = finalizeHeaders();
    return state_;
}

ereturnvalue sHTTPMessage::takeHead(sXPByteBuffer& buffer, int& position) {
    ereturnvalue r = headScanner_.scan(buffer.view(), startLine_, headers_);
    if (r != rvOK) return r;
    // Keeps the line as received, whatever is done to startLine_ later.
    rawStartLine_ = startLine_;
    r = parseStartLine(buffer);
    if (r == rvOK) r = processConnectionHeader();
    if (r != rvOK) return r;
    // Set before startBody, so that body reading begins right behind the empty line that ends the
    // head.
    position = static_cast<int>(headScanner_.blockLength());
    r = startBody();
    // Any framed body counts as still to come, even one of length 0; readBody then completes it
    // without needing a byte.
    if (r == rvOK && bodyMode_ != httpBodyNone) r = rvIncomplete;
    return r;
}

// Repeated headers are accepted when they agree: 5 and 5 give 5, 5 and 6 are refused. A list in
// one value, "5, 5", is refused because of the comma. length is meaningful only with rvOK.
ereturnvalue sHTTPMessage::readContentLength(int32_t& length) const {
    const auto [from, to] = headers_.values(canonicalHeaderNameOf(hdrContentLength));
    bool first = true;
    for (auto it = from; it != to; ++it) {
        int32_t value = 0;
        if (!readPlainDecimal(it->second, value)) return rvUnknownFormat;
        if (!first && value != length) return rvUnknownFormat;  // two lengths that differ
        length = value;
        first = false;
    }
    return first ? rvNotFound : rvOK;
}

// Tries the framings in a fixed order: no body by status, chunked, Content-Length, then until
// close if allowed, else none. When chunked is found, Content-Length is not read and
// contentLength_ stays 0.
ereturnvalue sHTTPMessage::detectBodyFraming(bool allowUntilClose) {
    bodyMode_ = httpBodyUndecided;
    contentLength_ = 0;
    trailerNext_ = false;
    chunkReader_.reset();
    if (noBodyByStatus()) {
        bodyMode_ = httpBodyNone;
        return rvOK;
    }
    const std::string* encoding = findHeader(hdrTransferEncoding);
    if (encoding && strFindNoCase(*encoding, "chunked") >= 0) {
        bodyMode_ = httpBodyChunked;
        return rvOK;
    }
    int32_t length = 0;
    const ereturnvalue r = readContentLength(length);
    if (r == rvOK) {
        // Refused by the announced length, before any of the body is stored.
        if (length > maxBody_) return rvLimitExceeded;
        bodyMode_ = httpBodyContentLength;
        contentLength_ = length;
        return rvOK;
    }
    // Only an absent length may fall through; a malformed one must not be taken for a message
    // without a body.
    if (r != rvNotFound) return r;
    bodyMode_ = allowUntilClose ? httpBodyUntilClose : httpBodyNone;
    return rvOK;
}

ereturnvalue sHTTPMessage::readBody(const sXPByteBuffer& buffer, int& position) {
    switch (bodyMode_) {
    case httpBodyContentLength:
        return readFixedBody(buffer, position);
    case httpBodyChunked: {
        ereturnvalue r;
        // rvIncomplete from the chunk reader means that a further step can be tried at once,
        // rvEmpty that bytes are lacking. feed knows the latter as rvIncomplete, hence the change
        // on return.
        do {
            r = trailerNext_ ? readChunkTrailer(buffer, position) : readChunk(buffer, position);
        } while (r == rvIncomplete);
        return r == rvEmpty ? rvIncomplete : r;
    }
    case httpBodyUntilClose: {
        const std::string_view bytes = rest(buffer, position);
        // Added up in 64 bits, as two int sizes could pass the int range.
        if (static_cast<int64_t>(body_.size()) + static_cast<int64_t>(bytes.size()) > maxBody_)
            return rvLimitExceeded;
        appendToBody(body_, bytes, maxBody_);
        position += static_cast<int>(bytes.size());
        // Nothing in the bytes marks the end of such a body; only the end of input completes it.
        return inputEnded_ ? rvOK : rvIncomplete;
    }
    case httpBodyNone:
        return rvOK;
    default:
        return rvUnknownFormat;
    }
}

ereturnvalue sHTTPMessage::readFixedBody(const sXPByteBuffer& buffer, int& position) {
    const std::string_view available = rest(buffer, position);
    // What is still missing after earlier calls. With a length of 10, 4 bytes stored and 8
    // available, 6 are taken and 2 stay in the buffer for the next message.
    const int64_t wanted = static_cast<int64_t>(contentLength_) - body_.size();
    if (wanted > static_cast<int64_t>(available.size())) {
        appendToBody(body_, available, contentLength_);
        position += static_cast<int>(available.size());
        return rvIncomplete;
    }
    if (wanted > 0) {
        appendToBody(body_, available.substr(0, static_cast<size_t>(wanted)), contentLength_);
        position += static_cast<int>(wanted);
    }
    return rvOK;
}

ereturnvalue sHTTPMessage::readChunk(const sXPByteBuffer& buffer, int& position) {
    size_t used = 0;
    const ereturnvalue r = chunkReader_.readChunk(rest(buffer, position), used, body_, maxBody_);
    position += static_cast<int>(used);
    // Remembered in the message, so that a later feed goes on with the trailer instead of looking
    // for another chunk.
    trailerNext_ = chunkReader_.lastChunkSeen();
    return r;
}

ereturnvalue sHTTPMessage::readChunkTrailer(const sXPByteBuffer& buffer, int& position) {
    size_t used = 0;
    const ereturnvalue r = chunkReader_.readTrailer(rest(buffer, position), used, body_, maxBody_);
    position += static_cast<int>(used);
    return r;
}

void sHTTPMessage::setMaxBodySize(int32_t bytes) {
    maxBody_ = bytes > 0 ? bytes : httpDefaultMaxBodyBytes;
}

ereturnvalue sHTTPMessage::getDecodedBody(sXPByteBuffer& out) const {
    // body_ holds a chunked body with its chunk framing; it is decoded only here, into out.
    if (bodyMode_ == httpBodyChunked) return decodeChunkedBody(body_.view(), out);
    out.assignBuffer(body_);
    return rvOK;
}

// ---- writing

ereturnvalue sHTTPMessage::writeHead(sXPByteBuffer& head, sXPByteBuffer& body, int& bodyLength) {
    head.clearKeepingBlock();
    body.clear();
    // On this return and the next, head and body are empty and bodyLength keeps the caller's
    // value.
    if (state_ != rvOK) return state_;
    if (startLine_.empty()) return rvOK;

    // The 4 is the closing CR LF CR LF; for each header it is the CR LF before it plus ": ". A
    // start line of 15 bytes and "Te: x" need 15 + 4 + 2 + 1 + 4 = 26. Headers left out below only
    // make this too large.
    size_t total = startLine_.size() + 4;
    for (const auto& [name, value] : headers_) total += name.size() + value.size() + 4;
    head.reserve(static_cast<int>(total));
    head.appendString(startLine_);
    for (const auto& [name, value] : headers_) {
        // A line break would let a value start a header or a body of its own.
        if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value)) {
            logHeaderLeftOut(name);
            continue;
        }
        head.appendString("\r\n");
        head.appendString(name);
        head.appendString(": ");
        head.appendString(value);
    }
    // The first CR LF ends the last line written, the second is the empty line. Each header brings
    // its line end in front, so this also holds without headers.
    head.appendString("\r\n\r\n");
    // Read before the body is moved out of body_.
    bodyLength = body_.size();
    if (bodyLength > 0) body.takeOver(body_);
    return rvOK;
}
