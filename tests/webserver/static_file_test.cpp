/*
 * Drives a web site object through classification and static file serving without a socket. Each
 * test feeds raw request text to the parser and checks the status, headers and body that come
 * back. The fixture's request() helper puts the file path straight into the response, so URL
 * mapping plays no part here. It also keeps the latest response in the fixture, for checks on
 * fields that the returned Answer does not carry. The file cache and the MIME table are shared by
 * the whole process, so whatever a test changes in them has to be undone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/config_file.h"
#include "tests/foundation/temp_folder.h"
#include "webserver/file_cache.h"
#include "webserver/mime_table.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/web_site.h"

namespace {

namespace fs = std::filesystem;

// 2020-01-01 00:00:00 GMT, the time every test file is stamped with.
const char* const fileDate = "Wed, 01 Jan 2020 00:00:00 GMT";

std::string hundredBytes()
{
    // The alphabet repeats, so byte i is 'A' + i % 26: byte 10 is K and byte 99 is V, as 99 % 26 =
    // 21. A slice from a wrong offset therefore shows up, unless it is off by a multiple of 26.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

// What one request through classification and serving gave.
struct Answer {
    // Both results start as rvUnknown, which tells a step that never ran from one that returned.
    // served stays so when classification fails or hands the file to a program.
    ereturnvalue classified = rvUnknown;
    ereturnvalue served = rvUnknown;
    // 0 when the response never got a status.
    int status = 0;
    std::string contentLength;
    std::string contentRange;
    std::string body;  // the head's body and the file body together
};

// Holds one configured site over a small tree of files, built anew for each test.
class StaticFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.path() / "htdocs" / "scripts");
        fs::create_directories(folder.path() / "htdocs" / "plain");
        fs::create_directories(folder.path() / "htdocs" / "empty");
        write("htdocs/a.txt", hundredBytes());
        write("htdocs/index.htm", "<p>root</p>");
        // The next three scripts exist with one extension each, so a request for the other
        // extension can only be met by the twin.
        write("htdocs/scripts/main.wlw", "print(1);");
        write("htdocs/only.clw", "compiled");
        write("htdocs/only2.wlw", "source");
        write("htdocs/data.qqq", "unknown type");
        write("htdocs/zero.txt", "");
        // Lies beside htdocs, not in it, so the listing script is reached by its configured path
        // and not as a document.
        write("browse.wlw", "listing");

        sXPConfigFile config;
        config.addTypeSetting("", "", "DocumentRoot", "htdocs");
        // Two index names, so that the root (which has the first), scripts (only the second) and
        // plain (neither) take three different ways through classification.
        config.addTypeSetting("", "", "DirectoryIndex", "index.htm main.wlw");
        config.addTypeSetting("", "", "EnableDirectoryBrowsing", "on");
        config.addTypeSetting("", "", "DirectoryBrowsingScriptPath", folder / "browse.wlw");
        std::string error;
        ASSERT_EQ(site.parseConfig("", config, error), rvOK);
        // Has to follow parseConfig: this is where the relative "htdocs" gets its place below the
        // temporary folder.
        ASSERT_EQ(site.resolvePaths(folder.text()), rvOK);
        // TearDown destroys the cache, so this setting has to be made again for each test.
        sHTTPFileCache::instance()->setCheckDelay(0);
    }

    // Keeps content held for one test, and the delay set above, from reaching the next.
    void TearDown() override { sHTTPFileCache::destroyInstance(); }

    void write(const std::string& name, const std::string& content)
    {
        folder.writeFile(name, content);
        // Midnight UTC, the same moment as fileDate. It is set after the write, which would
        // otherwise leave the current time, and from_sys converts it because the file clock may
        // count from another epoch.
        const std::chrono::sys_seconds stamp = std::chrono::sys_days{std::chrono::year{2020} / 1 / 1};
        fs::last_write_time(folder.path() / name, std::chrono::file_clock::from_sys(stamp));
    }

    // Joins as text on purpose: the path operator / would let "/a.txt" replace the whole base. It
    // also keeps an empty string or a trailing slash as given, which the classification cases
    // depend on.
    std::string docPath(const std::string& relative) const { return (folder.path() / "htdocs").string() + relative; }

    // Sends one request for the file at path through classification and, where that allows,
    // serving. Each line in headers must end in CRLF, because the blank line that closes the head
    // follows directly. The previous response is destroyed, so pointers into it must not be used
    // after a further call.
    Answer request(const std::string& method, const std::string& path, const std::string& headers = "")
    {
        sHTTPServerRequest req;
        sXPByteBuffer wire;
        // "/x" only completes the request line; the file is chosen by path below.
        wire.appendString(method + " /x HTTP/1.1\r\nHost: test\r\n" + headers + "\r\n");
        EXPECT_EQ(req.feed(wire, false), rvOK);
        req.stampReceived();
        response = std::make_unique<sHTTPServerResponse>();
        response->filePath() = path;
        Answer answer;
        answer.classified = site.classifyResource(req, *response);
        // A file meant for a program is not served as a static one, and no program is started here
        // either.
        if (answer.classified == rvOK && !response->runThroughProgram())
            answer.served = site.serveStaticFile(req, *response);
        // An unset status is turned into 0 here, so only a real code is parsed as a number.
        answer.status = response->status() == httpStatusUnknown ? 0 : std::stoi(response->codeText());
        response->getHeader(hdrContentLength, answer.contentLength);
        response->getHeader(hdrContentRange, answer.contentRange);
        answer.body.assign(response->body().view());
        std::vector<char> piece(4096);
        // Zero or a negative result ends the loop, so a failed read shows up in the tests as a
        // body that is too short.
        for (long long n; (n = response->fileBody().readPiece(piece.data(), piece.size())) > 0;)
            answer.body.append(piece.data(), static_cast<std::size_t>(n));
        return answer;
    }

    // Declared first, so it is destroyed after the site and the response that refer to files in
    // it.
    TempFolder folder;
    sHTTPWebSite site;
    std::unique_ptr<sHTTPServerResponse> response;
};

// Each row sends one Range header for the 100-byte file. A suffix counts back from the end: "-10"
// starts at 100 - 10 = 90 and gives bytes 90-99.
TEST_F(StaticFileTest, ByteRanges)
{
    struct Case {
        const char* range;  // the Range header's value, empty for none
        int status;
        const char* contentRange;
        int first;  // the bytes of the 100-byte file that come back
        int count;
    };
    // Some numbers are chosen for their size. 99999999999999999999 does not fit in 64 bits and
    // still means "to the last byte". 4294967306 is 2^32 + 10, so cut to 32 bits it would pass as
    // offset 10 and be served instead of refused.
    const Case cases[] = {
        {"", 200, "", 0, 100},
        {"bytes=0-99", 206, "bytes 0-99/100", 0, 100},
        {"bytes=10-19", 206, "bytes 10-19/100", 10, 10},
        {"bytes=99-", 206, "bytes 99-99/100", 99, 1},
        {"bytes=-10", 206, "bytes 90-99/100", 90, 10},
        {"bytes=-99", 206, "bytes 1-99/100", 1, 99},
        // Past the end: served up to the last byte; a suffix longer than the file is all of it.
        {"bytes=0-100", 206, "bytes 0-99/100", 0, 100},
        {"bytes=50-99999999999999999999", 206, "bytes 50-99/100", 50, 50},
        {"bytes=-100", 206, "bytes 0-99/100", 0, 100},
        {"bytes=-5000000000", 206, "bytes 0-99/100", 0, 100},
        // Only a start at or past the end, a reversed range or an empty suffix is refused.
        {"bytes=100-", 416, "", 0, 0},
        {"bytes=100-200", 416, "", 0, 0},
        {"bytes=4294967306-", 416, "", 0, 0},
        {"bytes=50-10", 416, "", 0, 0},
        {"bytes=-0", 416, "", 0, 0},
        // Forms the request does not read as a range: the whole file.
        {"items=1-2", 200, "", 0, 100},
        {"bytes=5", 200, "", 0, 100},
        {"bytes=0-9,20-29", 206, "bytes 0-99/100", 0, 100},
    };
    const std::string content = hundredBytes();
    for (const Case& c : cases) {
        const std::string header = *c.range ? std::string("Range: ") + c.range + "\r\n" : "";
        const Answer a = request("GET", docPath("/a.txt"), header);
        // Holds for the refused ranges too: the range is judged in serving, not in classification.
        ASSERT_EQ(a.classified, rvOK);
        EXPECT_EQ(a.status, c.status) << c.range;
        EXPECT_EQ(a.contentRange, c.contentRange) << c.range;
        // A refused range has no slice to compare, so the length and body checks are skipped.
        if (c.status == 416) {
            EXPECT_EQ(a.served, rvInvalidInput) << c.range;
            continue;
        }
        EXPECT_EQ(a.served, rvOK) << c.range;
        // The length is that of the slice, not of the file: "10" for bytes 10-19.
        EXPECT_EQ(a.contentLength, std::to_string(c.count)) << c.range;
        EXPECT_EQ(a.body, content.substr(c.first, c.count)) << c.range;
    }
}

// A date equal to or later than the file's gives 304, an earlier one gives the file, and text that
// is no date is ignored.
TEST_F(StaticFileTest, ConditionalAndHead)
{
    struct Case {
        const char* method;
        const char* ifModifiedSince;
        int status;
        const char* contentLength;
        std::size_t bodySize;
    };
    // The dates lie one second either side of the file's stamp and exactly on it, so a comparison
    // that is off by one or leaves out equality fails a row.
    const Case cases[] = {
        {"GET", "", 200, "100", 100},
        {"GET", "Wed, 01 Jan 2020 00:00:01 GMT", 304, "", 0},
        {"GET", fileDate, 304, "", 0},
        {"GET", "Tue, 31 Dec 2019 23:59:59 GMT", 200, "100", 100},
        {"GET", "not a date", 200, "100", 100},
        // HEAD looks at neither the date nor the range, and sends no body.
        {"HEAD", "Wed, 01 Jan 2020 00:00:01 GMT", 200, "100", 0},
    };
    for (const Case& c : cases) {
        // For a GET of this 100-byte file the range would give 416. Sending it with HEAD and still
        // expecting 200 shows that HEAD ignores it.
        std::string headers = "Range: bytes=100-\r\n";
        if (std::string(c.method) == "GET")
            headers.clear();
        if (*c.ifModifiedSince)
            headers += std::string("If-Modified-Since: ") + c.ifModifiedSince + "\r\n";
        const Answer a = request(c.method, docPath("/a.txt"), headers);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.ifModifiedSince;
        // A 304 counts as served, so the return value alone does not tell whether a body follows.
        EXPECT_EQ(a.served, rvOK) << c.method << " " << c.ifModifiedSince;
        // Content-Length is left unchecked for a 304, but the body size below is checked for every
        // row.
        if (c.status != 304) {
            EXPECT_EQ(a.contentLength, c.contentLength) << c.method << " " << c.ifModifiedSince;
        }
        EXPECT_EQ(a.body.size(), c.bodySize) << c.method << " " << c.ifModifiedSince;
        if (c.status == 200) {
            std::string lastModified;
            response->getHeader(hdrLastModified, lastModified);
            EXPECT_EQ(lastModified, fileDate);
            std::string type;
            response->getHeader(hdrContentType, type);
            EXPECT_EQ(type, "text/plain");
        }
    }
}

TEST_F(StaticFileTest, MethodsAndEmptyFiles)
{
    // The zero length gives the POST an empty body, so the head alone is the whole request. The
    // refusal comes from serving a static file by POST.
    Answer a = request("POST", docPath("/a.txt"), "Content-Length: 0\r\n");
    EXPECT_EQ(a.served, rvError);
    EXPECT_EQ(a.status, 400);
    // An empty file is there: 200 without a body, for GET and HEAD alike.
    for (const char* method : {"GET", "HEAD"}) {
        a = request(method, docPath("/zero.txt"));
        EXPECT_EQ(a.served, rvOK) << method;
        EXPECT_EQ(a.status, 200) << method;
        EXPECT_EQ(a.contentLength, "0") << method;
    }
    // An empty file has no byte 0, so even the range from 0 starts at its end.
    a = request("GET", docPath("/zero.txt"), "Range: bytes=0-\r\n");
    EXPECT_EQ(a.status, 416);
}

TEST_F(StaticFileTest, Classification)
{
    struct Case {
        const char* path;  // below the document root
        ereturnvalue classified;
        const char* servedPath;  // the file path afterwards, below the folder
        // Stands for two flags: in these rows a file runs through a program exactly when it is an
        // internal script.
        bool internalScript;
    };
    const Case cases[] = {
        {"/a.txt", rvOK, "htdocs/a.txt", false},
        {"", rvOK, "htdocs/index.htm", false},
        {"/", rvOK, "htdocs/index.htm", false},
        // index.htm is missing there, so the script named second serves the directory.
        {"/scripts", rvOK, "htdocs/scripts/main.wlw", true},
        // No index file: the browsing script lists the directory.
        {"/plain", rvOK, "browse.wlw", true},
        // A missing script is served by its twin with the other extension.
        {"/only.WLW", rvOK, "htdocs/only.clw", true},
        {"/only2.clw", rvOK, "htdocs/only2.wlw", true},
        {"/missing.wlw", rvNotFound, "htdocs/missing.wlw", false},
        {"/missing.htm", rvNotFound, "htdocs/missing.htm", false},
        {"/missing/", rvNotFound, "htdocs/missing/", false},
        // The file is there but its extension has no type.
        {"/data.qqq", rvNotFound, "htdocs/data.qqq", false},
        // Paths are case-sensitive.
        {"/A.TXT", rvNotFound, "htdocs/A.TXT", false},
    };
    for (const Case& c : cases) {
        const Answer a = request("GET", docPath(c.path));
        EXPECT_EQ(a.classified, c.classified) << c.path;
        // On success the path may have been changed to an index file, a twin or the browsing
        // script; when nothing is found it stays as asked.
        EXPECT_EQ(response->filePath().text(), folder / c.servedPath) << c.path;
        EXPECT_EQ(response->internalScript(), c.internalScript) << c.path;
        EXPECT_EQ(response->runThroughProgram(), c.internalScript) << c.path;
    }
    // Asked again because the loop left the response of its last row. The file path now names the
    // script, so the directory to list has to be kept separately.
    request("GET", docPath("/plain"));
    EXPECT_EQ(response->browsedDirectory().text(), docPath("/plain"));
    EXPECT_EQ(response->mimeType(), "x-httpd-lunaweir");

    // An empty path is reported as a system error, not as a file that was not found.
    EXPECT_EQ(request("GET", "").classified, rvOSError);
}

TEST_F(StaticFileTest, BrowsingNeedsTheSwitchAndTheScript)
{
    // The site was configured while the script existed. That its removal and return both take
    // effect shows the script is looked for on each request.
    fs::remove(folder.path() / "browse.wlw");
    EXPECT_EQ(request("GET", docPath("/plain")).classified, rvNotFound);
    write("browse.wlw", "listing");
    EXPECT_EQ(request("GET", docPath("/plain")).classified, rvOK);

    // The script is back on disk by now, so its absence cannot be the reason for the refusal
    // below.
    sXPConfigFile config;
    config.addTypeSetting("", "", "EnableDirectoryBrowsing", "off");
    std::string error;
    ASSERT_EQ(site.parseConfig("", config, error), rvOK);
    EXPECT_EQ(request("GET", docPath("/plain")).classified, rvNotFound);
}

TEST_F(StaticFileTest, ActionProgramsRunThroughTheirInterface)
{
    sHTTPMimeTable* table = sHTTPMimeTable::instance();
    // The program need not exist, since request() stops after classification when a program is to
    // handle the file.
    table->setAction("text/plain", "/usr/bin/filter");
    table->setActionInterface("text/plain", actionInterfaceExecl);
    const Answer a = request("GET", docPath("/a.txt"));
    // Resets the shared table before any check can fail. The response must carry its own action
    // and interface by then, as they are read after the reset.
    table->loadDefaults();
    EXPECT_EQ(a.classified, rvOK);
    EXPECT_TRUE(response->runThroughProgram());
    EXPECT_FALSE(response->internalScript());
    EXPECT_EQ(response->action(), "/usr/bin/filter");
    EXPECT_EQ(response->actionInterface(), actionInterfaceExecl);
}

TEST_F(StaticFileTest, CacheHitSharesTheHeldContent)
{
    request("GET", docPath("/a.txt"));
    ASSERT_TRUE(response->fileBody().inMemory());
    // Kept for comparison only; the response it came from is gone after the next request.
    const void* held = response->fileBody().content.get();
    request("GET", docPath("/a.txt"), "Range: bytes=10-19\r\n");
    ASSERT_TRUE(response->fileBody().inMemory());
    // The same address means that a range is cut from the shared content by offset and length,
    // without a copy of its own. Bytes 10-19 are K to T.
    EXPECT_EQ(response->fileBody().content.get(), held);
    EXPECT_EQ(response->fileBody().bytes(), hundredBytes().substr(10, 10));
}

// A sparse file past 4 GiB: served whole with its full length, streamed from
// disk rather than held, and ranges near its end resolve with 64-bit numbers.
TEST_F(StaticFileTest, LargeSparseFile)
{
    // 5 * 2^30 + 7 = 5368709127 bytes, so the last byte has offset 5368709126.
    const std::uint64_t size = (5ull << 30) + 7;
    {
        // The temporary stream closes at once and leaves an empty file for resize_file to grow.
        std::ofstream(folder.path() / "htdocs" / "big.txt");
    }
    std::error_code error;
    fs::resize_file(folder.path() / "htdocs" / "big.txt", size, error);
    // A file system that cannot hold such a file skips the test instead of failing it.
    if (error)
        GTEST_SKIP() << "no sparse file here: " << error.message();

    // Does not go through request(), which would read the whole 5 GiB body into a string.
    sHTTPServerRequest req;
    sXPByteBuffer wire;
    wire.appendString("GET /big.txt HTTP/1.1\r\nHost: test\r\n\r\n");
    ASSERT_EQ(req.feed(wire, false), rvOK);
    req.stampReceived();
    sHTTPServerResponse whole;
    whole.filePath() = docPath("/big.txt");
    ASSERT_EQ(site.classifyResource(req, whole), rvOK);
    ASSERT_EQ(site.serveStaticFile(req, whole), rvOK);
    std::string length;
    whole.getHeader(hdrContentLength, length);
    EXPECT_EQ(length, std::to_string(size));
    EXPECT_FALSE(whole.fileBody().inMemory());
    EXPECT_EQ(whole.fileBody().length, size);

    // Starts at 5 * 2^30, which leaves exactly the last 7 bytes. They were never written, so they
    // read as zeros.
    const Answer tail = request("GET", docPath("/big.txt"), "Range: bytes=5368709120-\r\n");
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.contentRange, "bytes 5368709120-5368709126/" + std::to_string(size));
    EXPECT_EQ(tail.body, std::string(7, '\0'));
    // 5368709127 - 3 = 5368709124 is the first of the last three bytes.
    const Answer suffix = request("GET", docPath("/big.txt"), "Range: bytes=-3\r\n");
    EXPECT_EQ(suffix.contentRange, "bytes 5368709124-5368709126/" + std::to_string(size));
    const Answer head = request("HEAD", docPath("/big.txt"));
    EXPECT_EQ(head.contentLength, std::to_string(size));
    EXPECT_TRUE(head.body.empty());
}

}  // namespace
