#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/raw_http_client.h"

namespace {

using StaticFileTest = ServerTest;

TEST_F(StaticFileTest, AnswersGetsWithStatusTypeAndContent)
{
    ASSERT_TRUE(startStandard());
    const std::string data = dataFileContent();
    struct Case {
        std::string path;
        std::vector<std::string> args;
        int status;
        std::string contentType;  // empty: not checked
        std::string body;         // checked for 200 and 206 only
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {"/", {}, 200, "text/html", "<p>www index</p>\n", ""},
        {"/page.html", {}, 200, "text/html", "<p>www page</p>\n", ""},
        {"/a%20b.html", {}, 200, "text/html", "<p>blank in the name</p>\n", ""},
        {"/data.bin", {}, 200, "application/octet-stream", data, ""},
        {"/missing.html", {}, 404, "", "", ""},
        {"/notes.xyz", {}, 404, "", "", ""},
        // An alias into a folder that no Directory context covers.
        {"/outside/x.html", {}, 403, "", "", ""},
        // Ranges: plain, open, past the end (served to the last byte), a
        // suffix, a suffix longer than the file (the whole file).
        {"/data.bin", {"-r", "0-9"}, 206, "", data.substr(0, 10), "bytes 0-9/1000"},
        {"/data.bin", {"-r", "990-"}, 206, "", data.substr(990), "bytes 990-999/1000"},
        {"/data.bin", {"-r", "995-5000"}, 206, "", data.substr(995), "bytes 995-999/1000"},
        {"/data.bin", {"-r", "-10"}, 206, "", data.substr(990), "bytes 990-999/1000"},
        {"/data.bin", {"-r", "-5000"}, 206, "", data, "bytes 0-999/1000"},
        {"/data.bin", {"-r", "1000-"}, 416, "", "", ""},
        // Blanks around the '=', the '-' and the numbers are skipped.
        {"/data.bin", {"-H", "Range: bytes= 0-9"}, 206, "", data.substr(0, 10), "bytes 0-9/1000"},
        {"/data.bin", {"-H", "Range: bytes = 5 - 9"}, 206, "", data.substr(5, 5), "bytes 5-9/1000"},
        {"/data.bin", {"-H", "Range: bytes=\t990 -"}, 206, "", data.substr(990), "bytes 990-999/1000"},
        {"/data.bin", {"-H", "Range: bytes= -10"}, 206, "", data.substr(990), "bytes 990-999/1000"},
    };
    for (const Case& c : cases) {
        CurlReply reply = curlSite(kWwwHost, c.path, c.args);
        SCOPED_TRACE(c.path + (c.args.empty() ? "" : " " + c.args.back()));
        ASSERT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, c.status);
        if (!c.contentType.empty()) {
            EXPECT_EQ(reply.header("Content-Type"), c.contentType);
        }
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
        }
        if (!c.contentRange.empty()) {
            EXPECT_EQ(reply.header("Content-Range"), c.contentRange);
        }
    }
}

TEST_F(StaticFileTest, IfModifiedSinceGives304OnlyForAnUnchangedFile)
{
    ASSERT_TRUE(startStandard());
    // curl -z <file> sends the local file's time: the very file served.
    const std::string served = server.root() + "/htdocs/www/page.html";
    CurlReply same = curlSite(kWwwHost, "/page.html", {"-z", served});
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.body.empty());
    CurlReply old = curlSite(kWwwHost, "/page.html", {"-z", "Sat, 01 Jan 2000 00:00:00 GMT"});
    EXPECT_EQ(old.status, 200);
    EXPECT_EQ(old.body, "<p>www page</p>\n");
    EXPECT_FALSE(old.header("Last-Modified").empty());
}

TEST_F(StaticFileTest, HeadKeepsTheLengthAndSendsNoBody)
{
    ASSERT_TRUE(startStandard());
    // A HEAD and a GET in one packet: the GET's answer must follow the HEAD's
    // head directly, so no body bytes were sent for the HEAD.
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(httpRequest("HEAD", "/data.bin", wwwHost(), "Connection: Keep-Alive\r\n") +
                            httpRequest("GET", "/page.html", wwwHost(), "Connection: Keep-Alive\r\n")));
    HttpReply head, get;
    ASSERT_TRUE(client.readReply(head, true));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "1000");
    EXPECT_EQ(head.header("Content-Type"), "application/octet-stream");
    ASSERT_TRUE(client.readReply(get));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "<p>www page</p>\n");
}

TEST_F(StaticFileTest, PathsThatLeaveTheDocumentRootAreNotServed)
{
    ASSERT_TRUE(startStandard());
    for (const std::string path : {"/../conf/secret.txt", "/%2e%2e/%2e%2e/conf/secret.txt",
                                   "/..%2f..%2fconf/secret.txt", "/private/../../../conf/secret.txt"}) {
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send(httpRequest("GET", path, wwwHost())));
        HttpReply reply;
        std::string extra;
        if (client.readReply(reply)) {
            EXPECT_NE(reply.status, 200) << path;
            EXPECT_EQ(reply.body.find("not for the web"), std::string::npos) << path;
        } else {
            EXPECT_TRUE(client.closedByServer(extra)) << path;
        }
    }
}

}  // namespace

namespace {

// Bytes that differ at every offset a piece boundary might fall on.
std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return bytes;
}

}  // namespace

TEST_F(StaticFileTest, LargeFilesArriveWholeFromMemoryAndFromDisk)
{
    // 100 KB is held in memory (handed over from its pages), 1 MB is past the
    // largest file the cache holds and goes from disk.
    const std::string held = patternBytes(100 * 1024 + 7);
    const std::string streamed = patternBytes(1024 * 1024 + 3);
    server.writeFile("htdocs/www/held.bin", held);
    server.writeFile("htdocs/www/streamed.bin", streamed);
    ASSERT_TRUE(startStandard());
    for (const auto& [path, bytes] : {std::pair{"/held.bin", &held}, std::pair{"/streamed.bin", &streamed}}) {
        SCOPED_TRACE(path);
        // Twice: the second answer comes from what the first left in the cache.
        for (int round = 0; round < 2; ++round) {
            CurlReply whole = curlSite(kWwwHost, path);
            ASSERT_EQ(whole.exitCode, 0) << whole.errorText;
            EXPECT_EQ(whole.status, 200);
            EXPECT_TRUE(whole.body == *bytes) << "body of " << whole.body.size() << " bytes differs";
        }
        CurlReply part = curlSite(kWwwHost, path, {"-r", "70000-99999"});
        EXPECT_EQ(part.status, 206);
        EXPECT_TRUE(part.body == bytes->substr(70000, 30000));
        // Keep-alive: HEAD, GET, GET in one packet; each answer is framed
        // exactly, so the next one's head follows the body's last byte.
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.connected());
        const std::string keep = "Connection: Keep-Alive\r\n";
        ASSERT_TRUE(client.send(httpRequest("HEAD", path, wwwHost(), keep) + httpRequest("GET", path, wwwHost(), keep) +
                                httpRequest("GET", "/page.html", wwwHost(), keep)));
        HttpReply head, get, next;
        ASSERT_TRUE(client.readReply(head, true));
        EXPECT_EQ(head.header("Content-Length"), std::to_string(bytes->size()));
        ASSERT_TRUE(client.readReply(get));
        EXPECT_TRUE(get.body == *bytes);
        ASSERT_TRUE(client.readReply(next));
        EXPECT_EQ(next.body, "<p>www page</p>\n");
    }
}
