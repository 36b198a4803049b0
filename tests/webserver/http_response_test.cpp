/*
 * Checks the responses the server builds and the ones it reads. Each builder fills an
 * sHTTPResponse, writeWire turns it into the status line, headers and body a client would receive,
 * and the checks look at that result instead of the object's fields. Program output goes through
 * the same whole-response builder, which takes the status and headers from the output's own head.
 * The parsing tests go the other way, from text through feed to the getters, and the last test
 * covers a response that was cleared and has nothing to write.
 */
#include "webserver/http_response.h"

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "tests/webserver/response_fixture.h"
#include "webserver/http_status_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The comparison is byte for byte, so this holds only for the server text LWWS/1.0 and port 8080.
// Its size is also the Content-Length expected for the HEAD answer to the same error.
const std::string page404 =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
    "<HTML><HEAD>\n"
    "<TITLE>404 Not Found</TITLE>\n"
    "</HEAD><BODY BGCOLOR=\"#EEE8AA\">\n"
    "<H1>Not Found</H1>\n"
    "<HR>\n"
    "<ADDRESS>LWWS/1.0 Server at http://localhost Port 8080</ADDRESS>\n"
    "</BODY></HTML>\n";

// A fixed date for Last-Modified. Tests that pass a default sXPDateTime instead get no
// Last-Modified header.
sXPDateTime someDate() {
    sXPDateTime date;
    date.parse("Sun, 06 Nov 1994 08:49:37 GMT");
    return date;
}

TEST(HttpStatusTable, Entries) {
    struct Case {
        ehttpstatus status;
        int code;
        std::string reason;
        // Neither flag follows from the hundreds digit alone: 205 has no body though 200 does, and
        // 300 counts as an error while 301 does not. The two statuses without a real code count as
        // errors.
        bool noBody, isError;
    } cases[] = {
        {httpStatusUnknown, 0, "Unknown", false, true},
        {httpStatusContinue, 100, "Continue", true, true},
        {httpStatusSwitchingProtocols, 101, "Switching Protocols", true, true},
        {httpStatusOK, 200, "OK", false, false},
        {httpStatusNonAuthoritative, 203, "Non-Authoritative Information", false, false},
        {httpStatusNoContent, 204, "No Content", true, false},
        {httpStatusResetContent, 205, "Reset Content", true, false},
        {httpStatusPartialContent, 206, "Partial Content", false, false},
        {httpStatusMultipleChoices, 300, "Multiple Choices", false, true},
        {httpStatusMovedPermanently, 301, "Moved Permanently", false, false},
        {httpStatusNotModified, 304, "Not Modified", true, false},
        {httpStatusUnused, 306, "(Unused)", false, false},
        {httpStatusTemporaryRedirect, 307, "Temporary Redirect", false, false},
        {httpStatusBadRequest, 400, "Bad Request", false, true},
        {httpStatusProxyAuthRequired, 407, "Proxy Authentication Required", false, true},
        {httpStatusUriTooLong, 414, "Request-URI Too Long", false, true},
        {httpStatusRangeNotSatisfiable, 416, "Requested Range Not Satisfiable", false, true},
        {httpStatusExpectationFailed, 417, "Expectation Failed", false, true},
        {httpStatusInternalServerError, 500, "Internal Server Error", false, true},
        {httpStatusVersionNotSupported, 505, "HTTP Version Not Supported", false, true},
        {httpStatusError, 0, "ERROR", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(statusCode(c.status), c.code);
        // Reasons are exact, including the brackets of "(Unused)", since they go onto the status
        // line.
        EXPECT_EQ(statusReason(c.status), c.reason);
        EXPECT_EQ(statusHasNoBody(c.status), c.noBody);
        EXPECT_EQ(statusIsError(c.status), c.isError);
    }
    // Every code of the table finds its own index; 0 and codes outside it find 0.
    for (int i = httpStatusContinue; i <= httpStatusVersionNotSupported; ++i)
        EXPECT_EQ(statusIndexOfCode(statusCode(static_cast<ehttpstatus>(i))), i);
    // These codes lie just below and above the table and in the gaps between its groups, where an
    // index worked out by arithmetic could land on a neighbour. The negative one checks that the
    // sign is not dropped.
    for (int code : {0, 99, 199, 299, 308, 418, 506, -404})
        EXPECT_EQ(statusIndexOfCode(code), httpStatusUnknown) << code;
}

TEST(HttpResponse, SimpleResponses) {
    struct Case {
        ehttpstatus status;
        std::string server;
        bool close;
        std::string statusLine;
        Lines names;  // header names in wire order
        // An empty text here means that the body is not compared, not that there is none: the 403
        // answer has a page of its own, checked only through its length.
        std::string body;
    } cases[] = {
        {httpStatusNotModified, "LWWS/1.0", false, "HTTP/1.1 304 Not Modified", {"Date", "Server"}, ""},
        {httpStatusNoContent, "", true, "HTTP/1.1 204 No Content", {"Connection", "Date"}, ""},
        {httpStatusNotFound, "LWWS/1.0", false, "HTTP/1.1 404 Not Found",
         {"Content-Length", "Content-Type", "Date", "Server"}, page404},
        {httpStatusForbidden, "", true, "HTTP/1.1 403 Forbidden",
         {"Connection", "Content-Length", "Content-Type", "Date"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine);
        sHTTPResponse response;
        EXPECT_EQ(response.makeSimpleResponse(c.status, c.server, 8080, c.close, nullptr, "admin@x"), rvOK);
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.statusLine, c.statusLine);
        // With an empty server text this builder leaves the Server header out, unlike
        // makeResponse, which writes it empty.
        EXPECT_EQ(wire.names(), c.names);
        if (!c.body.empty()) {
            EXPECT_EQ(wire.body, c.body);
        }
        // Statuses without a body must not announce a length, so a missing header is correct only
        // if the body is empty too.
        if (wire.has("Content-Length")) {
            EXPECT_EQ(wire.value("Content-Length"), std::to_string(wire.body.size()));
            EXPECT_EQ(wire.value("Content-Type"), "text/html");
        } else {
            EXPECT_TRUE(wire.body.empty());
        }
        if (c.close) {
            EXPECT_EQ(wire.value("Connection"), "close");
        }
    }
}

TEST(HttpResponse, ErrorPageHoldsAnyServerText) {
    // Far longer than any fixed page buffer would hold.
    const std::string server(5000, 'S');
    sHTTPResponse response;
    response.makeSimpleResponse(httpStatusInternalServerError, server, 65535, false, nullptr, "");
    const sResponseWire wire = writeWire(response);
    EXPECT_NE(wire.body.find("<ADDRESS>" + server + " Server at http://localhost Port 65535</ADDRESS>\n"),
              std::string::npos);
    // The closing tags and the LF are 15 characters. Finding them at the very end shows that the
    // long server text did not cut off the page.
    EXPECT_EQ(wire.body.substr(wire.body.size() - 15), "</BODY></HTML>\n");
    EXPECT_EQ(wire.value("Content-Length"), std::to_string(wire.body.size()));
}

TEST(HttpResponse, WholeResponse) {
    sHTTPResponse response;
    sXPByteBuffer body = bufferOf("hello");
    // The second Server entry is there to show that extra headers are added and do not replace
    // what the builder wrote.
    const sHTTPExtraHeaders extra{{hdrRetryAfter, "2"}, {hdrServer, "Second"}};
    // The true after the port asks for closing and yields the Connection header; the one before
    // the extra headers forbids caching and yields Cache-Control and Expires. The false between
    // them says that the body is not program output.
    EXPECT_EQ(response.makeResponse(body, "text/plain", "", 80, true, 5, someDate(), false, true, &extra),
              rvOK);
    EXPECT_TRUE(body.isEmpty());  // the block moved into the response
    const sResponseWire wire = writeWire(response);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(wire.names(), (Lines{"Cache-Control", "Connection", "Content-Length", "Content-Type", "Date",
                                   "Expires", "Last-Modified", "Retry-After", "Server", "Server"}));
    EXPECT_EQ(wire.value("Cache-Control"), "no-cache");
    // An expiry equal to the sending time makes the answer stale at once for clients that do not
    // know Cache-Control.
    EXPECT_EQ(wire.value("Expires"), wire.value("Date"));
    EXPECT_EQ(wire.value("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(wire.value("Content-Length"), "5");
    // An empty Server text is still written; extra headers go beside.
    EXPECT_EQ(wire.values("Server"), (Lines{"", "Second"}));
    EXPECT_EQ(wire.body, "hello");
    EXPECT_EQ(wire.bodyLength, 5);
}

TEST(HttpResponse, WholeResponseWithoutBodyIsFramed) {
    // A response with nothing to send says Content-Length 0, so a client on a
    // kept-alive connection does not wait for the connection to close.
    sHTTPResponse response;
    sXPByteBuffer none;
    // The size argument of 777 has no effect, since this is not a HEAD answer and the body is
    // empty. Sending 777 would make the client wait for bytes that do not come.
    response.makeResponse(none, "text/html", "S", 80, false, 777, sXPDateTime(), false, false, nullptr);
    const sResponseWire wire = writeWire(response);
    EXPECT_EQ(wire.names(), (Lines{"Content-Length", "Content-Type", "Date", "Server"}));
    EXPECT_EQ(wire.value("Content-Length"), "0");
    EXPECT_EQ(wire.bodyLength, 0);
}

TEST(HttpResponse, PartialResponse) {
    struct Case {
        // Both ends are inclusive, so the length is last - first + 1: 0 to 99 is 100 bytes and 999
        // to 999 is one. The third range starts at 2^32 and is 2^31 bytes long, so neither offsets
        // nor length fit 32-bit integers.
        int64_t first, last, total;
        std::string range, length;
    } cases[] = {
        {0, 99, 1000, "bytes 0-99/1000", "100"},
        {999, 999, 1000, "bytes 999-999/1000", "1"},
        {4294967296, 6442450943, 8589934592, "bytes 4294967296-6442450943/8589934592", "2147483648"},
    };
    for (const auto& c : cases) {
        sHTTPResponse response;
        // One byte stands for each range, because the length comes from the range and not from the
        // buffer. A real caller has to supply a body that matches.
        sXPByteBuffer body = bufferOf("x");
        EXPECT_EQ(response.makePartialResponse(body, "image/png", "S", 80, false, c.first, c.last, c.total,
                                               sXPDateTime(), false, nullptr),
                  rvOK);
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.statusLine, "HTTP/1.1 206 Partial Content");
        EXPECT_EQ(wire.value("Content-Range"), c.range);
        EXPECT_EQ(wire.value("Content-Length"), c.length);
    }
}

// The head of the output decides the answer. A Status line wins and only its number counts, so
// "301 Gone For Good" is sent with the table's reason; a usable Location without Status gives 302;
// otherwise a Content-Type gives 200. A number outside the table is refused even when a type is
// present.
TEST(HttpResponse, ProgramOutput) {
    struct Case {
        std::string name;
        std::string output;
        ereturnvalue rv;
        std::string statusLine;
        std::string body;
        // Only the headers named here are compared, with all their values in order, so two
        // Set-Cookie lines must both arrive.
        std::vector<std::pair<std::string, Lines>> headers;  // name and every value; {} = absent
        // The redirect leaves "ignored" behind in the caller's buffer, while the 204 answer takes
        // "stray" out and drops it.
        std::string left = "";  // what stays in the output buffer
    } cases[] = {
        {"type, cookies and body",
         "Content-Type: text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n<p>hi</p>", rvOK,
         "HTTP/1.1 200 OK", "<p>hi</p>",
         {{"Content-Type", {"text/html"}}, {"Set-Cookie", {"a=1", "b=2"}}, {"Content-Length", {"9"}}}},
        {"LF lines", "Content-type: text/plain\n\nbody\n", rvOK, "HTTP/1.1 200 OK", "body\n",
         {{"Content-Length", {"5"}}}},
        {"redirect", "Location: /elsewhere\r\n\r\nignored", rvOK, "HTTP/1.1 302 Found", "",
         {{"Location", {"/elsewhere"}}, {"Content-Length", {"0"}}}, "ignored"},
        {"status beats location", "Status: 301 Gone For Good\r\nLocation: /new\r\n\r\n", rvOK,
         "HTTP/1.1 301 Moved Permanently", "", {{"Location", {"/new"}}}},
        {"status with type", "Status: 404\nContent-Type: text/html\n\nmissing", rvOK,
         "HTTP/1.1 404 Not Found", "missing", {{"Content-Length", {"7"}}}},
        {"status outside the table", "Status: 299 Odd\r\nContent-Type: text/html\r\n\r\nx", rvTypeUnknown,
         "", "", {}},
        {"status without a number", "Status: OK\r\nContent-Type: text/html\r\n\r\nx", rvTypeUnknown, "", "",
         {}},
        {"empty location only", "Location:\r\n\r\nbody", rvTypeUnknown, "", "", {}},
        {"no head at all", "just text", rvTypeUnknown, "", "", {}},
        {"start line of its own", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhi", rvOK,
         "HTTP/1.1 200 OK", "hi", {{"Content-Type", {"text/plain"}}}},
        {"unknown lines dropped, known ones replace", "X-Custom: 1\r\nServer: Prog\r\nContent-Type: a/b\r\n\r\n",
         rvOK, "HTTP/1.1 200 OK", "",
         {{"X-Custom", {}}, {"Server", {"Prog"}}, {"Content-Length", {"0"}}}},
        // The framing is the server's: the program's Content-Length, Transfer-Encoding
        // and Connection lines never reach the wire.
        {"framing lines", "Content-Length: 999\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n"
                          "Content-Type: text/plain\r\n\r\nabc",
         rvOK, "HTTP/1.1 200 OK", "abc",
         {{"Content-Length", {"3"}}, {"Transfer-Encoding", {}}, {"Connection", {}}}},
        {"no-body status drops the body", "Status: 204\r\nContent-Type: text/plain\r\n\r\nstray", rvOK,
         "HTTP/1.1 204 No Content", "", {{"Content-Length", {}}}},
        // Values that would break the head are not taken.
        {"line breaks and NULs", std::string("Set-Cookie: a=1\rX-Evil: 1\r\nSet-Cookie: b=2") + '\0' +
                                     "x\r\nSet-Cookie: ok=1\r\nLocation: /a\r/b\r\n"
                                     "Content-Type: text/plain\r\n\r\nz",
         rvOK, "HTTP/1.1 200 OK", "z", {{"Set-Cookie", {"ok=1"}}, {"Location", {}}}},
        {"bad location alone", "Location: /a\r/b\r\n\r\n", rvTypeUnknown, "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sHTTPResponse response;
        // A fresh buffer per case, since the builder takes bytes out of it.
        sXPByteBuffer output = bufferOf(c.output);
        const ereturnvalue rv =
            response.makeResponse(output, "", "LWWS", 80, false, 0, sXPDateTime(), true, true, nullptr);
        EXPECT_EQ(rv, c.rv);
        // A refused output leaves no response to write, so there is nothing further to compare.
        if (c.rv != rvOK) continue;
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.statusLine, c.statusLine);
        EXPECT_EQ(wire.body, c.body);
        EXPECT_EQ(wire.values("Date").size(), 1u);
        for (const auto& [name, values] : c.headers) EXPECT_EQ(wire.values(name), values) << name;
        EXPECT_EQ(std::string(output.view()), c.left);
    }
}

TEST(HttpResponse, ProgramOutputWithoutEndOfHead) {
    // Nothing ended the head: its lines count, and the whole output is the body.
    sHTTPResponse response;
    sXPByteBuffer output = bufferOf("Content-Type: text/plain\r\nmore");
    // The type line alone is enough for rvOK here, whereas "just text" in ProgramOutput has no
    // known line and gives rvTypeUnknown.
    EXPECT_EQ(response.makeResponse(output, "", "S", 80, false, 0, sXPDateTime(), true, false, nullptr), rvOK);
    const sResponseWire wire = writeWire(response);
    EXPECT_EQ(wire.body, "Content-Type: text/plain\r\nmore");
}

TEST(HttpResponse, HeadAnswersKeepLengthDropBody) {
    struct Case {
        std::string name;
        // The builder runs later, on a response already marked as head only, so each entry creates
        // its own buffer inside the function.
        std::function<ereturnvalue(sHTTPResponse&)> build;
        std::string length;
    } cases[] = {
        {"whole body",
         [](sHTTPResponse& r) {
             sXPByteBuffer b = bufferOf("0123456789");
             return r.makeResponse(b, "text/plain", "S", 80, false, 10, sXPDateTime(), false, false, nullptr);
         },
         "10"},
        {"size only (no body read)",
         [](sHTTPResponse& r) {
             sXPByteBuffer none;
             // Here the size argument counts: no body was read, and the length must still be the
             // 123456 bytes that a GET would send.
             return r.makeResponse(none, "text/plain", "S", 80, false, 123456, sXPDateTime(), false, false,
                                   nullptr);
         },
         "123456"},
        {"program output",
         [](sHTTPResponse& r) {
             sXPByteBuffer b = bufferOf("Content-Type: text/html\r\n\r\n<html></html>");
             // The size passed is 0, so 13 has to come from the text after the program's head,
             // "<html></html>".
             return r.makeResponse(b, "", "S", 80, false, 0, sXPDateTime(), true, true, nullptr);
         },
         "13"},
        {"error page",
         [](sHTTPResponse& r) {
             return r.makeSimpleResponse(httpStatusNotFound, "LWWS/1.0", 8080, false, nullptr, "");
         },
         std::to_string(page404.size())},
        {"partial",
         [](sHTTPResponse& r) {
             sXPByteBuffer b = bufferOf("abc");
             // Offsets 2 to 4 inclusive are three bytes.
             return r.makePartialResponse(b, "text/plain", "S", 80, false, 2, 4, 10, sXPDateTime(), false,
                                          nullptr);
         },
         "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sHTTPResponse response;
        // The flag must be set before building, because the builder decides there whether to keep
        // the body, and it clears the response first.
        response.setHeadOnly(true);
        EXPECT_EQ(c.build(response), rvOK);
        EXPECT_TRUE(response.headOnly());  // kept across the builder's clear
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.value("Content-Length"), c.length);
        EXPECT_EQ(wire.body, "");
        EXPECT_EQ(wire.bodyLength, 0);
    }
}

TEST(HttpResponse, ParsedStatusLines) {
    struct Case {
        std::string text;
        ereturnvalue rv;
        ehttpstatus status;
        // The received code and reason are kept as text, but a rebuilt line takes both from the
        // table: "Fine By Me" turns into "OK", and 299, which the table lacks, turns into "000
        // Unknown". The version is kept as received.
        std::string code, reason, rebuilt;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", rvOK, httpStatusNotFound, "404", "Not Found",
         "HTTP/1.1 404 Not Found"},
        {"HTTP/1.0 200 Fine By Me\r\nContent-Length: 0\r\n\r\n", rvOK, httpStatusOK, "200", "Fine By Me",
         "HTTP/1.0 200 OK"},
        {"HTTP/1.1 299 Odd\r\nContent-Length: 0\r\n\r\n", rvOK, httpStatusUnknown, "299", "Odd",
         "HTTP/1.1 000 Unknown"},
        {"HTTP/1.1 200\r\n\r\n", rvUnknownFormat, httpStatusUnknown, "", "", ""},
        {"HTTP/2.0 200 OK\r\n\r\n", rvNotSupported, httpStatusUnknown, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sHTTPResponse response;
        sXPByteBuffer buffer = bufferOf(c.text);
        // A response with version 2.0 is refused right here, while a request with it is read and
        // left to checkVersion.
        EXPECT_EQ(response.feed(buffer, false), c.rv);
        if (c.rv != rvOK) continue;
        EXPECT_EQ(response.status(), c.status);
        EXPECT_EQ(response.codeText(), c.code);
        EXPECT_EQ(response.reasonText(), c.reason);
        response.buildStartLine();
        EXPECT_EQ(response.startLine(), c.rebuilt);
    }
}

TEST(HttpResponse, ParsedBodies) {
    // Without framing the body runs until the input ends, which also closes.
    sHTTPResponse response;
    sXPByteBuffer buffer = bufferOf("HTTP/1.1 200 OK\r\n\r\npart one ");
    // Nine body bytes are present, but without a length only the end of input can finish the body,
    // so the answer stays rvIncomplete.
    EXPECT_EQ(response.feed(buffer, false), rvIncomplete);
    buffer.appendString("and two");
    EXPECT_EQ(response.feed(buffer, true), rvOK);
    EXPECT_EQ(response.body().view(), "part one and two");
    std::string connection;
    // The text had no Connection header. The parser adds it, because a body ended by the end of
    // input leaves the connection unusable for another message.
    EXPECT_EQ(response.getHeader(hdrConnection, connection), rvOK);
    EXPECT_EQ(connection, "close");

    // A status that has no body is complete with its head.
    sHTTPResponse notModified;
    sXPByteBuffer more = bufferOf("HTTP/1.1 304 Not Modified\r\n\r\nnext");
    // No end of input is needed, although the head has no framing either: the status is looked at
    // first. Taking "next" as a body would swallow the start of the following response.
    EXPECT_EQ(notModified.feed(more, false), rvOK);
    EXPECT_EQ(more.view(), "next");
}

TEST(HttpResponse, ClearedResponse) {
    sHTTPResponse response;
    EXPECT_EQ(response.status(), httpStatusUnknown);
    response.setStatus(httpStatusGone);
    // Setting a status also sets the code text, so the getter works without a parsed status line.
    EXPECT_EQ(response.codeText(), "410");
    response.clear();
    // Clearing does not return to the state of a new object: that one starts as httpStatusUnknown,
    // a cleared one is httpStatusError.
    EXPECT_EQ(response.status(), httpStatusError);
    EXPECT_EQ(response.codeText(), "");
    // A cleared response is not complete: nothing is written.
    sXPByteBuffer head, body;
    int length = -1;
    EXPECT_EQ(response.writeHead(head, body, length), rvEmpty);
    EXPECT_TRUE(head.view().empty());
}

}  // namespace
