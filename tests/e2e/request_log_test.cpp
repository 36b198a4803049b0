#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using RequestLogTest = ServerTest;

const std::string kWwwLog = "logs/www.example.test.log";
const std::string kDocsLog = "logs/docs.example.test.log";
// "[2026/12/19 02:53:48.123 6]", with a zone suffix on machines off GMT.
const std::string kStandardDate = R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} [1-7]( [+-]\d{4})?\])";

// Sends one request and reads its answer; the log line follows the answer.
HttpReply fetch(int port, const std::string& request)
{
    RawHttpClient client(port);
    client.send(request);
    HttpReply reply;
    client.readReply(reply);
    return reply;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

TEST_F(RequestLogTest, NcsaLinesGoToEachSitesOwnFile)
{
    ASSERT_TRUE(startStandard("LogFormatType ncsa\n"));
    const std::string login = "Authorization: Basic ZWRpdG9yOmxldG1laW4tNDI=\r\n";  // editor:letmein-42
    fetch(server.port(), httpRequest("GET", "/page.html", wwwHost(),
                                     "Referer: http://x.test/a b\r\nUser-Agent: e2e agent/1.0\r\n"));
    fetch(server.port(), httpRequest("GET", "/private/secret.html?q=1", wwwHost(), login));
    fetch(server.port(), httpRequest("GET", "/nothing-here", docsHost()));
    ASSERT_TRUE(server.waitForText(kWwwLog, "\r\n", 2));
    ASSERT_TRUE(server.waitForText(kDocsLog, "\r\n", 1));

    std::vector<std::string> www = lines(server.readFile(kWwwLog));
    std::vector<std::string> docs = lines(server.readFile(kDocsLog));
    ASSERT_EQ(www.size(), 2u) << server.readFile(kWwwLog);
    ASSERT_EQ(docs.size(), 1u) << server.readFile(kDocsLog);
    EXPECT_TRUE(std::regex_match(www[0], std::regex("127\\.0\\.0\\.1 - - - " + kStandardDate +
                                                    R"( "GET /page\.html HTTP/1\.1" 200 16 "http://x\.test/a b" "e2e agent/1\.0" -)")))
        << www[0];
    EXPECT_TRUE(std::regex_match(www[1], std::regex("127\\.0\\.0\\.1 - editor - " + kStandardDate +
                                                    R"( "GET /private/secret\.html\?q=1 HTTP/1\.1" 200 20 - - -)")))
        << www[1];
    EXPECT_TRUE(std::regex_match(docs[0], std::regex("127\\.0\\.0\\.1 - - - " + kStandardDate +
                                                     R"( "GET /nothing-here HTTP/1\.1" 404 \d+ - - -)")))
        << docs[0];
}

TEST_F(RequestLogTest, W3cFileStartsWithItsHeader)
{
    ASSERT_TRUE(startStandard("LogFormatType W3C\nSeparateLogFiles off\n"));
    fetch(server.port(), httpRequest("GET", "/page.html?a=1", wwwHost(), "User-Agent: e2e agent\r\n"));
    fetch(server.port(), httpRequest("GET", "/", docsHost()));
    ASSERT_TRUE(server.waitForText("logs/request.log", "HTTP/1.1", 2));

    std::vector<std::string> log = lines(server.readFile("logs/request.log"));
    ASSERT_EQ(log.size(), 6u) << server.readFile("logs/request.log");
    EXPECT_EQ(log[0], "#Software: Lunaweir Web Server");
    EXPECT_EQ(log[1], "#Version: 1.0");
    EXPECT_TRUE(std::regex_match(log[2], std::regex(R"(#Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << log[2];
    EXPECT_EQ(log[3], "#Fields: date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes "
                      "time-taken cs-version cs(Referer)");
    const std::string lineStart = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 127\.0\.0\.1 - GET )";
    EXPECT_TRUE(std::regex_match(log[4], std::regex(lineStart + R"(/page\.html a=1 200 \d+ \d+\.\d{3} HTTP/1\.1 -)")))
        << log[4];
    EXPECT_TRUE(std::regex_match(log[5], std::regex(lineStart + R"(/ - 200 \d+ \d+\.\d{3} HTTP/1\.1 -)"))) << log[5];
    EXPECT_FALSE(server.exists(kWwwLog));
}

TEST_F(RequestLogTest, W3cFieldListChoosesTheFields)
{
    ASSERT_TRUE(startStandard("LogFormatW3C csuseragent cshost scstatus\n"));
    fetch(server.port(), httpRequest("GET", "/page.html", wwwHost(), "User-Agent: e2e agent/2\r\n"));
    ASSERT_TRUE(server.waitForText(kWwwLog, "e2e", 1));
    std::vector<std::string> log = lines(server.readFile(kWwwLog));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], "#Fields: sc-status cs-host cs(User-Agent)");
    EXPECT_EQ(log[4], "200 127.0.0.1:" + std::to_string(server.port()) + " e2e+agent/2");
}

TEST_F(RequestLogTest, NoRequestLogBelowLevelInfo)
{
    ASSERT_TRUE(startStandard("LogLevel NOTICE\n"));
    HttpReply reply = fetch(server.port(), httpRequest("GET", "/page.html", wwwHost()));
    EXPECT_EQ(reply.status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(server.exists(kWwwLog));
    EXPECT_FALSE(server.exists("logs/request.log"));
}

}  // namespace
