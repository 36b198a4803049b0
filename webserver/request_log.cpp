/*
 * Turns a request and its response into one access-log line, in the W3C or the NCSA format as the
 * settings choose. logRequest makes the level checks and picks the writer; the writer composes the
 * whole line, then gets the log file from requestLogFile and appends the line in one call. The W3C
 * line and its header walk the same field flags, which keeps values under their names. The file is
 * fetched on first use and then shared between threads through an atomic pointer. Logging belongs
 * after sending, because the sent-byte count is read from the response.
 */
#include "webserver/web_site.h"

#include "foundation/append_file.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "foundation/url_escape.h"
#include "webserver/log_field_escape.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"

#include <cstdio>
#include <mutex>

namespace {

// The W3C fields by their index in w3cFieldTable.
enum ew3cfield {
    w3cDate,
    w3cTime,
    w3cClientIp,
    w3cUserName,
    w3cSiteName,
    w3cComputerName,
    w3cServerIp,
    w3cServerPort,
    w3cMethod,
    w3cUriStem,
    w3cUriQuery,
    w3cStatus,
    w3cBytesSent,
    w3cBytesReceived,
    w3cTimeTaken,
    w3cVersion,
    w3cHost,
    w3cUserAgent,
    w3cCookie,
    w3cReferer,
    w3cFieldCount,
};
// Catches a field added to only one of the enum and the table. It compares counts alone, so two
// entries swapped in one of them would still compile and put values under the wrong names.
static_assert(w3cFieldCount == w3cFieldTable.size());

// The request's received time as the log shows it: local unless UseGMT.
sXPDateTime logTime(const sXPFileTime& received, bool useGmt)
{
    sXPDateTime date(received);
    if (!useGmt)
        date.toLocal();
    return date;
}

void appendVersion(std::string& out, const sHTTPServerRequest& request)
{
    out += "HTTP/";
    strAppendInt(out, request.majorVersion());
    out += '.';
    strAppendInt(out, request.minorVersion());
}

// " -" for an empty value, else the value between double quotes.
void appendQuotedOrDash(std::string& line, std::string_view value)
{
    // The leading space is part of both forms, so callers add no separator of their own.
    if (value.empty()) {
        line += " -";
        return;
    }
    line += " \"";
    appendLogText(line, value);
    line += '"';
}

}  // namespace

ereturnvalue sHTTPWebSite::logRequest(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                                      int32_t bodyLength, int32_t /*threadId*/, int32_t /*requestNumber*/)
{
    // The site's own level is tested first, without touching a singleton. A site that wants no
    // request lines gets rvOK, while a system log that is switched off gives rvEmpty.
    if (logLevelSnapshot_ < logInfo)
        return rvOK;
    if (!sXPSystemLog::instance()->isEnabled(logInfo))
        return rvEmpty;
    if (sHTTPServerSettings::instance()->logFormat() == logFormatW3C)
        return writeW3cLine(request, response, bodyLength);
    return writeNcsaLine(request, response, bodyLength);
}

// Double-checked: once the pointer is published, threads take it without the lock. The second
// load, under the lock, catches a file that another thread stored while this one waited.
sXPAppendFile* sHTTPWebSite::requestLogFile()
{
    sXPAppendFile* file = requestLog_.load(std::memory_order_acquire);
    if (file != nullptr)
        return file;
    std::lock_guard guard(lock_);
    file = requestLog_.load(std::memory_order_acquire);
    if (file != nullptr)
        return file;
    sXPSystemLog* log = sXPSystemLog::instance();
    if (requestLogPath_.empty()) {
        std::string fileName;
        requestLogFileName(sHTTPServerSettings::instance()->separateLogFiles(), fileName);
        sXPFilePath path;
        if (log->pathFor(fileName, path) == rvOK)
            requestLogPath_ = path.text();
    }
    // Nothing has been stored at this point, so the next request tries to work out the path again.
    if (requestLogPath_.empty())
        return nullptr;
    // The owner member keeps the file alive for the raw pointer, so it is set first. The release
    // store pairs with the acquire loads above: a thread that sees the pointer also sees the
    // finished file behind it.
    requestLogOwner_ = log->keptFile(requestLogPath_);
    file = requestLogOwner_.get();
    requestLog_.store(file, std::memory_order_release);
    return file;
}

ereturnvalue sHTTPWebSite::writeNcsaLine(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                                         int32_t bodyLength)
{
    const bool useGmt = sHTTPServerSettings::instance()->useGMT();
    // Each thread builds its lines in the same two texts, which keep their room.
    thread_local std::string line;
    thread_local std::string text;
    line.clear();
    line.reserve(256);
    appendLogText(line, request.clientAddress);
    if (request.user.empty()) {
        line += " - -";
    } else {
        line += " - ";
        appendLogText(line, request.user);
    }
    logTime(request.receivedTime, useGmt).toStandardText(text);
    line += " - [";
    line += text;
    line += "] \"";
    // The date is already copied into the line, so the same text can now take the request
    // description and, further down, the masked cookies.
    text.clear();
    request.describe(text, 256);
    appendLogText(line, text);
    line += "\" ";
    line += statusCodeText(response.status());
    line += ' ';
    strAppendInt(line, bodyLength);
    appendQuotedOrDash(line, request.referer);
    appendQuotedOrDash(line, request.userAgent);
    maskCookieValues(request.cookie, text);
    appendQuotedOrDash(line, text);
    line += "\r\n";
    sXPAppendFile* file = requestLogFile();
    // No header writer is passed for this format. Without a file the line is dropped and the
    // caller gets rvEmpty.
    return file != nullptr ? file->append(line, nullptr, request.receivedTime) : rvEmpty;
}

ereturnvalue sHTTPWebSite::writeW3cLine(const sHTTPServerRequest& request, const sHTTPServerResponse& response,
                                        int32_t bodyLength)
{
    const sHTTPW3cFieldFlags& fields = sHTTPServerSettings::instance()->w3cFields();
    std::string line;
    line.reserve(256);
    bool first = true;
    for (size_t index = 0; index < fields.size(); ++index) {
        if (!fields[index])
            continue;
        if (!first)
            line += ' ';
        first = false;
        // An unchanged length shows that the field had no value. The dash then holds its column:
        // method, user name and status for a request without a user give "GET - 200", so a reader
        // can still split the line at the spaces.
        const size_t before = line.size();
        appendW3cField(static_cast<int>(index), line, request, response, bodyLength);
        if (line.size() == before)
            line += '-';
    }
    line += "\r\n";
    // A new file (the first, or one made after the old was deleted or moved)
    // begins with the header.
    sXPAppendFile* file = requestLogFile();
    return file != nullptr ? file->append(line, &sHTTPWebSite::writeW3cHeader, request.receivedTime) : rvEmpty;
}

// Appends the bare value, or nothing when it is empty; the separators and dashes are left to
// writeW3cLine. An index without a case adds nothing either and so comes out as a dash.
void sHTTPWebSite::appendW3cField(int index, std::string& line, const sHTTPServerRequest& request,
                                  const sHTTPServerResponse& response, int32_t /*bodyLength*/) const
{
    const sHTTPServerSettings& settings = *sHTTPServerSettings::instance();
    std::string text;
    switch (index) {
    case w3cDate:
        logTime(request.receivedTime, settings.useGMT()).toDateText(text);
        line += text;
        break;
    case w3cTime:
        logTime(request.receivedTime, settings.useGMT()).toTimeText(text);
        line += text;
        break;
    case w3cClientIp:
        appendLogText(line, request.clientAddress);
        break;
    case w3cUserName:
        appendLogText(line, request.user);
        break;
    case w3cSiteName:
        appendLogText(line, serverName_);
        break;
    case w3cComputerName:
        appendLogText(line, settings.computerName());
        break;
    case w3cServerIp:
        appendLogText(line, request.localAddress);
        break;
    case w3cServerPort:
        strAppendInt(line, request.localPort);
        break;
    case w3cMethod:
        appendLogText(line, request.methodText());
        break;
    case w3cUriStem:
        // Works on a copy, so the request keeps its path as it was. Unescaping comes before
        // appendLogText, so that a decoded byte, such as the line break from %0A, still passes
        // through it.
        text = request.url().path;
        urlUnescapePath(text);
        appendLogText(line, text);
        break;
    case w3cUriQuery:
        appendLogText(line, request.url().query);
        break;
    case w3cStatus:
        line += statusCodeText(response.status());
        break;
    case w3cBytesSent:
        // sendBuffers stores this count, and it covers the head as well as the body; writeNcsaLine
        // logs the body length it is given instead.
        strAppendInt(line, response.bytesSent());
        break;
    case w3cBytesReceived:
        strAppendInt(line, request.bytesReceived);
        break;
    case w3cTimeTaken: {
        // The count is in milliseconds and the log shows seconds: 1234 prints as 1.234, and a
        // missing start or end time as 0.000. Even the widest 64-bit count needs only 21
        // characters here.
        sXPTimeSpanMillis taken;
        request.durationForLog(taken);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(taken.count) * 0.001);
        line += seconds;
        break;
    }
    case w3cVersion:
        appendVersion(line, request);
        break;
    case w3cHost:
        appendLogText(line, request.localAddress);
        line += ':';
        strAppendInt(line, request.localPort);
        break;
    case w3cUserAgent:
        w3cEscape(request.userAgent, text);
        line += text;
        break;
    case w3cCookie: {
        std::string masked;
        // Masking runs on the unescaped cookie text, and only its result is escaped and logged.
        maskCookieValues(request.cookie, masked);
        w3cEscape(masked, text);
        line += text;
        break;
    }
    case w3cReferer:
        w3cEscape(request.referer, text);
        line += text;
        break;
    default:
        break;
    }
}

// Handed to append as the header writer. It assigns to out first, so whatever the text held before
// is replaced.
void sHTTPWebSite::writeW3cHeader(std::string& out, const sXPFileTime& received)
{
    // The header's date is always GMT, whatever UseGMT says for the lines.
    const sXPDateTime date(received);
    std::string text;
    out = "#Software: Lunaweir Web Server\r\n#Version: 1.0\r\n#Date: ";
    date.toDateText(text);
    out += text;
    out += ' ';
    date.toTimeText(text);
    out += text;
    out += "\r\n#Fields:";
    // Same flags in the same index order as in writeW3cLine, so the nth name stands for the nth
    // value of a line.
    const sHTTPW3cFieldFlags& fields = sHTTPServerSettings::instance()->w3cFields();
    for (size_t index = 0; index < fields.size(); ++index) {
        if (fields[index]) {
            out += ' ';
            out += w3cFieldTable[index].fieldName;
        }
    }
    out += "\r\n";
}
