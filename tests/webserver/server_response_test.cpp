/*
 * Drives the server's response object through its status rule and its message builders and checks
 * what goes over the wire. A test sets flags such as force-close, head only or page style, then
 * the status, calls a builder and reads the answer back with writeWire as status line, headers and
 * body. The common thread is whether the connection closes: the status decides it, force-close
 * overrides it, and the Connection header has to agree with closeAfter. The last two tests tell
 * what restart resets from what a builder leaves alone.
 */
#include "webserver/server_response.h"

#include "foundation/date_time.h"
#include "tests/webserver/response_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Compared byte for byte, so CR LF ends each line but the last. The server text and port 81 must
// match the arguments passed in ErrorPageStyles.
const std::string longPage404 =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n"
    "<HTML><HEAD>\r\n"
    "<TITLE>404 Not Found</TITLE>\r\n"
    "</HEAD><BODY>\r\n"
    "<H1>Not Found</H1>\r\n"
    "Not Found<P>\r\n"
    "<HR>\r\n"
    "<ADDRESS>Apache/1.3.20 (NT) at http://localhost Port 81</ADDRESS>\r\n"
    "</BODY></HTML>";

TEST(ServerResponse, StatusDecidesClose) {
    // These are codes, not enumeration values. The loop translates each entry of the enumeration,
    // so a newly added status fails here unless it closes the connection or is listed.
    const std::set<int> keepOpen = {100, 200, 201, 202, 203, 204, 205, 206, 300, 302, 303, 304, 404, 410};
    for (int i = 0; i < httpStatusCount; ++i) {
        const auto status = static_cast<ehttpstatus>(i);
        SCOPED_TRACE(i);
        // httpStatusError has to close whatever code statusCode returns for it, so it is ruled out
        // before the lookup.
        const bool open = i != httpStatusError && keepOpen.count(statusCode(status)) > 0;
        sHTTPServerResponse response;
        EXPECT_EQ(response.setStatus(status), rvOK);
        EXPECT_EQ(response.closeAfter(), !open);
        EXPECT_EQ(response.status(), status);
        // Force-close wins over any status.
        response.setForceClose(true);
        // Neither setting a keep-open status again nor asking for an open connection may lift
        // force-close.
        response.setStatus(status);
        EXPECT_TRUE(response.closeAfter());
        response.setCloseAfter(false);
        EXPECT_TRUE(response.closeAfter());
    }
}

TEST(ServerResponse, ErrorPageStyles) {
    struct Case {
        eserveremulation style;
        bool longPage;
    } cases[] = {
        {serverEmulationOwn, false},
        {serverEmulationApache, true},
        {serverEmulationMSIIS, false},
    };
    // The plain response class builds the reference for the short page, so two of the styles are
    // held to the same body without a second copy of its text here.
    sHTTPResponse plain;
    plain.makeSimpleResponse(httpStatusNotFound, "Apache/1.3.20 (NT)", 81, false, nullptr, "");
    const std::string shortPage = writeWire(plain).body;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        sHTTPServerResponse response;
        response.setErrorPageStyle(c.style);
        response.setStatus(httpStatusNotFound);
        EXPECT_EQ(response.makeStatusResponse("Apache/1.3.20 (NT)", 81, "admin@example.org", nullptr), rvOK);
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.body, c.longPage ? longPage404 : shortPage);
        EXPECT_EQ(wire.value("Content-Length"), std::to_string(wire.body.size()));
        EXPECT_EQ(wire.value("Content-Type"), "text/html");
        // The administrator's address is an argument of the builder, but none of these styles may
        // show it in the page.
        EXPECT_EQ(wire.body.find("admin@example.org"), std::string::npos);
    }
}

// The page has to grow with the server text: all 4000 characters must arrive with the closing tags
// still behind them, and Content-Length has to count them.
TEST(ServerResponse, LongPageHoldsAnyServerText) {
    const std::string server(4000, 'A');
    sHTTPServerResponse response;
    response.setErrorPageStyle(serverEmulationApache);
    response.setStatus(httpStatusServiceUnavailable);
    response.makeStatusResponse(server, 80, "", nullptr);
    const sResponseWire wire = writeWire(response);
    EXPECT_NE(wire.body.find("<ADDRESS>" + server + " at http://localhost Port 80</ADDRESS>\r\n</BODY></HTML>"),
              std::string::npos);
    EXPECT_EQ(wire.value("Content-Length"), std::to_string(wire.body.size()));
}

// Crosses status, force-close and head only. A 404 leaves the connection open, so no Connection
// header is written, while the same 404 under force-close says close. A 304 has neither body nor
// length; a 500 with head only sends no body but keeps the length.
TEST(ServerResponse, StatusResponses) {
    struct Case {
        ehttpstatus status;
        bool forceClose;
        bool headOnly;
        std::string connection;  // "<absent>" when none
        bool hasBody;
    } cases[] = {
        {httpStatusNotFound, false, false, "<absent>", true},
        {httpStatusForbidden, false, false, "close", true},
        {httpStatusUnauthorized, false, false, "close", true},
        {httpStatusServiceUnavailable, true, false, "close", true},
        {httpStatusNotFound, true, false, "close", true},
        {httpStatusNotModified, false, false, "<absent>", false},
        {httpStatusInternalServerError, false, true, "close", false},
    };
    // Extra headers must reach the answer for each of the statuses, the bodyless 304 included.
    const sHTTPExtraHeaders retry{{hdrRetryAfter, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(statusCode(c.status));
        sHTTPServerResponse response;
        response.setForceClose(c.forceClose);
        response.setHeadOnly(c.headOnly);
        response.setStatus(c.status);
        EXPECT_EQ(response.makeStatusResponse("LWWS", 80, "", &retry), rvOK);
        EXPECT_EQ(response.status(), c.status);
        const sResponseWire wire = writeWire(response);
        EXPECT_EQ(wire.statusLine, "HTTP/1.1 " + std::to_string(statusCode(c.status)) + " " +
                                       std::string(statusReason(c.status)));
        EXPECT_EQ(wire.value("Connection"), c.connection);
        EXPECT_EQ(wire.value("Retry-After"), "2");
        EXPECT_EQ(!wire.body.empty(), c.hasBody);
        // A HEAD answer still tells the page's length.
        EXPECT_EQ(wire.has("Content-Length"), c.hasBody || c.headOnly);
    }
}

TEST(ServerResponse, BuildersKeepCloseInStep) {
    // A whole response passes its 200 through the same rule, so force-close holds.
    sHTTPServerResponse response;
    response.setForceClose(true);
    sXPByteBuffer body = bufferOf("x");
    response.makeResponse(body, "text/plain", "S", 80, response.closeAfter(), 1, sXPDateTime(), false, false,
                          nullptr);
    EXPECT_TRUE(response.closeAfter());
    EXPECT_EQ(writeWire(response).value("Connection"), "close");

    sHTTPServerResponse open;
    open.makeResponse(body, "text/plain", "S", 80, open.closeAfter(), 0, sXPDateTime(), false, false, nullptr);
    EXPECT_FALSE(open.closeAfter());
    EXPECT_FALSE(writeWire(open).has("Connection"));

    // A status that program output sets closes too, and the head says so.
    sHTTPServerResponse program;
    // The Status line inside the program's output replaces the usual 200. The argument
    // closeAfter() is read before that line is parsed, so it passes false, and the builder has to
    // turn it into a close by itself.
    sXPByteBuffer output = bufferOf("Status: 500\r\nContent-Type: text/plain\r\n\r\nfailed");
    EXPECT_EQ(program.makeResponse(output, "", "S", 80, program.closeAfter(), 0, sXPDateTime(), true, true,
                                   nullptr),
              rvOK);
    EXPECT_TRUE(program.closeAfter());
    const sResponseWire wire = writeWire(program);
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 500 Internal Server Error");
    // The late change to close must leave a single Connection header, not add a second one.
    EXPECT_EQ(wire.values("Connection").size(), 1u);
    EXPECT_EQ(wire.value("Connection"), "close");
}

TEST(ServerResponse, RestartGivesWhatANewResponseGives) {
    // The setters move the fields away from their defaults; a field left at its default would pass
    // below even if restart forgot it.
    sHTTPServerResponse used;
    used.setHeadOnly(true);
    used.setErrorPageStyle(serverEmulationApache);
    used.setForceClose(true);
    used.filePath() = "/srv/htdocs/a.cgi";
    used.browsedDirectory() = "/srv/htdocs/";
    used.mimeType() = "text/plain";
    used.action() = "/usr/bin/prog";
    used.setActionInterface(actionInterfaceExecl);
    used.setRunThroughProgram(true);
    used.setInternalScript(true);
    used.setBytesSent(77);
    // Fills status, headers and body as well, which the setters above do not reach.
    used.makeSimpleResponse(httpStatusForbidden, "S", 80, true, nullptr, "");
    used.restart();

    sHTTPServerResponse fresh;
    EXPECT_EQ(used.status(), fresh.status());
    EXPECT_EQ(used.state(), fresh.state());
    EXPECT_EQ(used.majorVersion(), fresh.majorVersion());
    EXPECT_EQ(used.minorVersion(), fresh.minorVersion());
    EXPECT_TRUE(used.headers().empty());
    EXPECT_EQ(used.body().size(), 0);
    EXPECT_EQ(used.headOnly(), fresh.headOnly());
    EXPECT_EQ(used.errorPageStyle(), fresh.errorPageStyle());
    EXPECT_EQ(used.closeAfter(), fresh.closeAfter());
    EXPECT_EQ(used.forceClose(), fresh.forceClose());
    EXPECT_EQ(used.filePath().text(), "");
    EXPECT_EQ(used.browsedDirectory().text(), "");
    EXPECT_EQ(used.mimeType(), "");
    EXPECT_EQ(used.action(), "");
    EXPECT_EQ(used.actionInterface(), fresh.actionInterface());
    EXPECT_EQ(used.runThroughProgram(), fresh.runThroughProgram());
    EXPECT_EQ(used.internalScript(), fresh.internalScript());
    EXPECT_EQ(used.bytesSent(), fresh.bytesSent());
    // Both build the same answer from here on.
    used.makeSimpleResponse(httpStatusNotFound, "S", 80, false, nullptr, "");
    // Equal getters could still hide leftover state; building the same 404 on both objects would
    // show it in the body, the header count or the close flag.
    fresh.makeSimpleResponse(httpStatusNotFound, "S", 80, false, nullptr, "");
    EXPECT_EQ(used.body().view(), fresh.body().view());
    EXPECT_EQ(used.headers().size(), fresh.headers().size());
    EXPECT_EQ(used.closeAfter(), fresh.closeAfter());
}

TEST(ServerResponse, Fields) {
    sHTTPServerResponse response;
    EXPECT_EQ(response.errorPageStyle(), serverEmulationOwn);
    EXPECT_EQ(response.actionInterface(), actionInterfaceNone);
    EXPECT_FALSE(response.runThroughProgram());
    EXPECT_FALSE(response.internalScript());
    EXPECT_FALSE(response.closeAfter());
    EXPECT_FALSE(response.forceClose());
    EXPECT_EQ(response.bytesSent(), 0);
    EXPECT_TRUE(response.filePath().text().empty());
    // The site's findings survive the builders, which only reset the message.
    response.filePath() = "/srv/htdocs/a.cgi";
    response.action() = "/usr/bin/prog";
    response.setActionInterface(actionInterfaceExecl);
    response.makeSimpleResponse(httpStatusNotFound, "S", 80, false, nullptr, "");
    EXPECT_EQ(response.filePath().text(), "/srv/htdocs/a.cgi");
    EXPECT_EQ(response.action(), "/usr/bin/prog");
    EXPECT_EQ(response.actionInterface(), actionInterfaceExecl);
}

}  // namespace
