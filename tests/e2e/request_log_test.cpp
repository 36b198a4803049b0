#include <chrono>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using RequestLogTest = ServerTest;

const std::string kWwwLog = "logs/www.example.test.log";
const std::string kDocsLog = "logs/docs.example.test.log";

// '#' stands for one digit and '~' for one or more; any other character for itself.
bool matchesShape(std::string_view text, std::string_view shape)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t t = 0;
    for (char s : shape) {
        if (s == '#' || s == '~') {
            if (t >= text.size() || !digit(text[t]))
                return false;
            ++t;
            while (s == '~' && t < text.size() && digit(text[t]))
                ++t;
        } else if (t >= text.size() || text[t++] != s) {
            return false;
        }
    }
    return t == text.size();
}

// The line with its bracketed date written "[date]" when the date has the
// system's standard form ("2026/12/19 02:53:48.123 6", and a zone off GMT).
std::string maskDate(const std::string& line)
{
    std::size_t open = line.find('[');
    std::size_t close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos)
        return line;
    std::string_view date(line.data() + open + 1, close - open - 1);
    const char* base = "####/##/## ##:##:##.### #";
    bool standard = matchesShape(date, base) || matchesShape(date, std::string(base) + " +####") ||
                    matchesShape(date, std::string(base) + " -####");
    return standard ? line.substr(0, open) + "[date]" + line.substr(close + 1) : line;
}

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
    EXPECT_EQ(maskDate(www[0]),
              "127.0.0.1 - - - [date] \"GET /page.html HTTP/1.1\" 200 16 \"http://x.test/a b\" \"e2e agent/1.0\" -");
    EXPECT_EQ(maskDate(www[1]), "127.0.0.1 - editor - [date] \"GET /private/secret.html?q=1 HTTP/1.1\" 200 20 - - -");
    EXPECT_TRUE(matchesShape(maskDate(docs[0]), "127.0.0.1 - - - [date] \"GET /nothing-here HTTP/1.1\" 404 ~ - - -"))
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
    EXPECT_EQ(log[2].substr(0, 7), "#Date: ");
    EXPECT_TRUE(matchesShape(log[2].substr(7), "####-##-## ##:##:##")) << log[2];
    EXPECT_EQ(log[3], "#Fields: date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes "
                      "time-taken cs-version cs(Referer)");
    EXPECT_TRUE(matchesShape(log[4], "####-##-## ##:##:## 127.0.0.1 - GET /page.html a=1 200 ~ ~.### HTTP/1.1 -"))
        << log[4];
    EXPECT_TRUE(matchesShape(log[5], "####-##-## ##:##:## 127.0.0.1 - GET / - 200 ~ ~.### HTTP/1.1 -")) << log[5];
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
