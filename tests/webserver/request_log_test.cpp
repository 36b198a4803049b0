/*
 * Checks the lines a site writes to its request log, and the helpers that keep client text from
 * spoiling them. Requests are parsed from raw text, given fixed times and passed straight to
 * logRequest, without a socket; the log file is then read back. The system log is shared by the
 * process and its level matters twice: a site copies it while reading its configuration, and the
 * log applies its own threshold when a line is written. SetUp therefore sets the level before the
 * base class configures the site.
 */
#include "foundation/base64.h"
#include "foundation/date_time.h"
#include "foundation/system_log.h"
#include "tests/foundation/date_fixture.h"
#include "tests/webserver/site_handler_fixture.h"
#include "webserver/log_field_escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Takes "user:password" and returns a whole header line with its line end, ready to be put between
// other headers.
std::string basicCredentials(const std::string& userAndPassword)
{
    sXPBase64Codec codec;
    sXPByteBuffer bytes;
    bytes.appendString(userAndPassword);
    codec.encode(bytes);
    return "Authorization: Basic " + codec.text() + "\r\n";
}

// Saturday 14 March 2009, 15:09:26.535 GMT.
sXPFileTime receivedAt()
{
    // A fixed moment lets the tests compare complete lines, dates included.
    return sXPFileTime(makeDate(2009, 3, 14, 15, 9, 26, 535));
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps each "\r\n" as written. A missing file reads as an empty string, which
    // logOne needs before the first line exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RequestLogTest : public SiteHandlerTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(logs());
        ASSERT_EQ(sXPSystemLog::instance()->open(logs().string()), rvOK);
        // The site takes its snapshot of the level when it reads its configuration.
        sXPSystemLog::instance()->setLevel(logInfo);
        SiteHandlerTest::SetUp();
    }
    void TearDown() override
    {
        // The log and its level are process-wide, so both are set again before the base class
        // tears down.
        sXPSystemLog::instance()->open("");
        sXPSystemLog::instance()->setLevel(255);
        SiteHandlerTest::TearDown();
    }

    std::filesystem::path logs() const { return root.path() / "logs"; }
    // The space in "My Site" becomes an underscore in the file name. This name applies while
    // SeparateLogFiles is on.
    std::filesystem::path logFile() const { return logs() / "My_Site.log"; }
    std::string siteName() const override { return "My Site"; }
    sKeyValues settingKeys() const override
    {
        return {{"LogFormatType", "NCSA"}, {"UseGMT", "yes"}, {"SeparateLogFiles", "yes"}};
    }
    // Changes the settings after the site was configured; logRequest follows them from its next
    // call on.
    void applySettings(const sKeyValues& keys)
    {
        std::string errorText;
        ASSERT_EQ(sHTTPServerSettings::instance()->applyConfig(configOf(keys), errorText), rvOK);
    }

    // Logs one request answered with status and the body length; the text the
    // log file grew by.
    std::string logOne(const std::string& wire, ehttpstatus status, int32_t bodyLength,
                       ereturnvalue expected = rvOK)
    {
        auto request = parseRequest(wire);
        request->receivedTime = receivedAt();
        request->finishedTime = receivedAt();
        // The 250 ms show up as 0.250 in the time-taken field.
        request->finishedTime.addMillis(sXPTimeSpanMillis(250));
        request->bytesReceived = static_cast<int32_t>(wire.size());
        sHTTPServerResponse response;
        response.setStatus(status);
        // Differs from the body length so that the two cannot be mixed up: the NCSA line shows the
        // body length, the W3C field sc-bytes shows these 512.
        response.setBytesSent(512);
        // Only the growth is returned, so earlier lines do not matter. The file may be removed
        // between calls but must not shrink during one, or substr would throw.
        const std::string before = readFile(logFile());
        EXPECT_EQ(site.logRequest(*request, response, bodyLength, 1, 1), expected);
        return readFile(logFile()).substr(before.size());
    }

    static std::string stamp()
    {
        // Uses the library's own formatting, so the NCSA tests check where the stamp stands, not
        // how it is spelled.
        std::string text;
        sXPDateTime(receivedAt()).toStandardText(text);
        return text;
    }
};

TEST_F(RequestLogTest, NcsaLines)
{
    // NCSA lines keep the request target as sent, with "%20" and the query. A missing header
    // becomes a bare "-", a present one is quoted, and cookies keep their names but lose their
    // values.
    struct Case {
        const char* label;
        std::string headers;
        ehttpstatus status;
        std::string line;
    } cases[] = {
        {"bare GET", "", httpStatusOK,
         "192.0.2.7 - - - [" + stamp() + "] \"GET /a%20b.htm?x=1 HTTP/1.1\" 200 1234 - - -\r\n"},
        {"user and client headers",
         basicCredentials("bob:secret-password") +
             "Referer: http://ref.test/\r\nUser-Agent: Mozilla/5.0 (X11; Linux)\r\n"
             "Cookie: sid=SESSION-SECRET; theme=dark\r\n",
         httpStatusNotFound,
         "192.0.2.7 - bob - [" + stamp() +
             "] \"GET /a%20b.htm?x=1 HTTP/1.1\" 404 1234 \"http://ref.test/\" \"Mozilla/5.0 (X11; Linux)\" "
             "\"sid=-; theme=-\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string line =
            logOne("GET /a%20b.htm?x=1 HTTP/1.1\r\nHost: h\r\n" + c.headers + "\r\n", c.status, 1234);
        EXPECT_EQ(line, c.line);
    }
    // Searches the whole file, so a password or session value would be found wherever it was
    // written.
    const std::string file = readFile(logFile());
    EXPECT_EQ(file.find("secret-password"), std::string::npos);
    EXPECT_EQ(file.find("SESSION-SECRET"), std::string::npos);
}

TEST_F(RequestLogTest, ClientTextNeverBreaksTheLine)
{
    for (const elogformat format : {logFormatNCSA, logFormatW3C}) {
        SCOPED_TRACE(format);
        // Starts each format with a new file, so that the text read below belongs to one request.
        std::filesystem::remove(logFile());
        applySettings({{"LogFormatType", format == logFormatW3C ? "W3C" : "NCSA"},
                       {"LogFormatW3C", "date time cip csusername csmethod csuristem csuriquery scstatus "
                                        "csuseragent cscookie referer"}});
        // Line breaks travel here in forms the request parser lets through: percent-encoded in
        // path and query, and inside the Base64 text of the credentials.
        auto request = parseRequest("GET /x%0D%0AFAKE%09y?q=%0a HTTP/1.1\r\nHost: h\r\n" +
                                    basicCredentials("eve\r\nFAKE:pw") + "\r\n");
        // Set directly on the request, because a raw line break on the wire would end the header
        // instead of becoming part of its value.
        request->userAgent = "agent\r\nFAKE LINE\x01";
        request->referer = "ref\nFAKE";
        request->cookie = "a\r\nb=1";
        sHTTPServerResponse response;
        response.setStatus(httpStatusOK);
        ASSERT_EQ(site.logRequest(*request, response, 0, 1, 1), rvOK);

        std::string text = readFile(logFile());
        // A new W3C file begins with several "#" lines. The record starts after the line end that
        // follows "#Fields:", and the 2 skips that "\r\n".
        if (format == logFormatW3C)
            text = text.substr(text.find("\r\n", text.find("#Fields:")) + 2);
        ASSERT_FALSE(text.empty());
        // The one line feed and one carriage return allowed are the record's own ending.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 1) << text;
        EXPECT_EQ(text.find('\x01'), std::string::npos);
        // The break in the user name is kept as visible backslash escapes, not dropped.
        EXPECT_NE(text.find("eve\\r\\nFAKE"), std::string::npos) << text;
    }
}

TEST_F(RequestLogTest, W3cFileStartsWithItsHeader)
{
    applySettings({{"LogFormatType", "W3C"}, {"UseGMT", "yes"}});
    // No field list is configured, so this is the default one. The date is that of the logged
    // request, not of the test run.
    const std::string header =
        "#Software: Lunaweir Web Server\r\n#Version: 1.0\r\n#Date: 2009-03-14 15:09:26\r\n"
        "#Fields: date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes time-taken "
        "cs-version cs(Referer)\r\n";
    const std::string wire = "GET /a%20b.htm HTTP/1.0\r\nReferer: http://ref.test/a b\r\n\r\n";
    // Unlike NCSA, the path is written decoded, so "%20" becomes a space. The space in the
    // referrer becomes "+", and the missing user and query become "-".
    const std::string line = "2009-03-14 15:09:26 192.0.2.7 - GET /a b.htm - 200 512 0.250 HTTP/1.0 "
                             "http://ref.test/a+b\r\n";
    EXPECT_EQ(logOne(wire, httpStatusOK, 0), header + line);
    // The file now has content, so only the record is added. Once the file is removed, the header
    // must return, so its writing depends on the file and not on an earlier call.
    EXPECT_EQ(logOne(wire, httpStatusOK, 0), line);
    std::filesystem::remove(logFile());
    EXPECT_EQ(logOne(wire, httpStatusOK, 0), header + line);
}

TEST_F(RequestLogTest, W3cFieldValues)
{
    applySettings({{"LogFormatType", "W3C"},
                   {"UseGMT", "yes"},
                   {"LogFormatW3C", "ssitename scomputername sip sport csbytes cshost csuseragent cscookie"}});
    const std::string wire = "GET /p HTTP/1.1\r\nHost: h\r\nUser-Agent: Mozilla/5.0 (X11; Linux)\r\n"
                             "Cookie: sid=SESSION-SECRET; theme=dark\r\n\r\n";
    const std::string text = logOne(wire, httpStatusOK, 0);
    // Skips the header of the new file, as only the record matters here.
    const std::string line = text.substr(text.find("\r\n", text.find("#Fields:")) + 2);
    // An empty computer name is logged as "-", like any missing value.
    std::string computer = sHTTPServerSettings::instance()->computerName();
    if (computer.empty())
        computer = "-";
    // Spaces separate the fields, so those inside the user agent and cookie are written as "+".
    EXPECT_EQ(line, "www.example.test " + computer + " 127.0.0.1 8080 " + std::to_string(wire.size()) +
                        " 127.0.0.1:8080 Mozilla/5.0+(X11;+Linux) sid=-;+theme=-\r\n");
}

TEST_F(RequestLogTest, FileNameAndLevels)
{
    const std::string wire = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    applySettings({{"LogFormatType", "NCSA"}, {"SeparateLogFiles", "no"}});
    // A copied site logs like its original, here into the common request.log.
    sHTTPWebSite shared(site);
    auto request = parseRequest(wire);
    sHTTPServerResponse response;
    response.setStatus(httpStatusOK);
    ASSERT_EQ(shared.logRequest(*request, response, 0, 1, 1), rvOK);
    const std::string written = readFile(logs() / "request.log");
    EXPECT_FALSE(written.empty());

    // The system log's threshold below INFO writes nothing.
    sXPSystemLog::instance()->setLevel(logNotice);
    // The site itself still wants to log, since it read its configuration at INFO; the system log
    // refuses the line, hence rvEmpty.
    EXPECT_EQ(site.logRequest(*request, response, 0, 1, 1), rvEmpty);
    // A site that read its configuration below INFO does not log at all.
    sHTTPWebSite quiet;
    std::string errorText;
    quiet.parseConfig(siteName(), configOf(siteKeys(), siteName()), errorText);
    // Raising the level again leaves the site's own copy as the only thing holding the line back.
    // Not logging by configuration counts as success, so the result is rvOK.
    sXPSystemLog::instance()->setLevel(logDebug);
    EXPECT_EQ(quiet.logRequest(*request, response, 0, 1, 1), rvOK);
    EXPECT_EQ(readFile(logs() / "request.log"), written);
}

TEST(LogFieldEscape, W3cEscapeAndCookieMasking)
{
    std::string out;
    // White space of each kind becomes "+", while another control character becomes a readable
    // "\x01".
    w3cEscape("a b\tc\nd\ve\ff\rg\x01h", out);
    EXPECT_EQ(out, "a+b+c+d+e+f+g\\x01h");
    struct Case {
        const char* header;
        const char* masked;
    };
    // A cookie without "=" also gets "-", one without a name is dropped, and white space around
    // names goes. Only the first "=" divides, so "c=d=e" becomes "c=-".
    const Case cases[] = {
        {"sid=abc; theme=dark;flag; =nameless", "sid=-; theme=-; flag=-"},
        {"", ""},
        {" ; ;a = 1 ; b; \t c=d=e ;=x; ;", "a=-; b=-; c=-"},
        {"a\r\n=b;\nc", "a=-; c=-"},
        {";;; = ", ""},
    };
    for (const Case& c : cases) {
        // The same string is passed each time and still holds the previous result, so the empty
        // rows also prove that it is replaced, not appended to.
        maskCookieValues(c.header, out);
        EXPECT_EQ(out, c.masked) << c.header;
    }
}

}  // namespace
