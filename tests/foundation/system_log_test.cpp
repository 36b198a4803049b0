/*
 * Exercises the system log by writing lines through it and reading the target back byte for byte.
 * The fixture gives each of its tests a new log object and a temporary folder; a test opens a
 * target, logs, then strips the time stamp and compares the rest exactly. Other tests cover the
 * error echo, the level threshold, raw appending, several threads on one file, and the shared
 * instance, which lives outside the fixture.
 */
#include "foundation/system_log.h"

#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include "tests/foundation/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SystemLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no path is ever built from an
        // empty folder name.
        ASSERT_FALSE(dir.empty());
        // Only the name is set; the log stays without a target until a test calls open().
        log.setFileName("system.log");
    }

    std::string file(const std::string& name = "system.log") const { return dir + "/" + name; }

    // Binary mode keeps the CR LF line ends visible. A file that cannot be opened reads as an
    // empty string, so an empty result does not prove that the file exists.
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // True when text has the form of pattern, where '9' stands for any digit
    // and '+' for either sign.
    static bool hasForm(std::string_view text, std::string_view pattern)
    {
        // Equal lengths are required first, which also keeps pattern[i] within bounds below.
        if (text.size() != pattern.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool fits = pattern[i] == '9'   ? text[i] >= '0' && text[i] <= '9'
                              : pattern[i] == '+' ? text[i] == '+' || text[i] == '-'
                                                  : text[i] == pattern[i];
            if (!fits)
                return false;
        }
        return true;
    }

    // The part of a line after its "[stamp] ", checking the stamp's form.
    static std::string afterStamp(const std::string& line)
    {
        // The first "] " closes the stamp, so a forged stamp later in the text stays in the
        // returned part.
        const size_t end = line.find("] ");
        const std::string_view stamp = end == std::string::npos ? "" : std::string_view(line).substr(0, end + 2);
        // The stamp may end with a signed four-digit offset or go without. On a bad stamp the
        // function returns a message that cannot match the expected text, so the caller's
        // comparison fails and shows the whole line.
        if (!hasForm(stamp, "[9999/99/99 99:99:99.999 9] ") && !hasForm(stamp, "[9999/99/99 99:99:99.999 9 +9999] "))
            return "no stamp: " + line;
        // Index 25 follows from the form: one bracket, ten characters of date, a blank, twelve of
        // time and another blank fill 0 to 24. The form check above guarantees that the line is
        // long enough.
        const char weekday = line[25];
        if (weekday < '1' || weekday > '7')
            return "bad weekday: " + line;
        return line.substr(end + 2);
    }

    // The order of these members matters: dir is initialised from temp, and destruction runs
    // backwards, so the log goes before the folder.
    TempFolder temp;
    std::string dir = temp.text();
    sXPSystemLog log;
};

}  // namespace

TEST_F(SystemLog, WritesNothingUntilOpened)
{
    // Having no target is not an error: the line is dropped and the call still reports rvOK.
    EXPECT_EQ(log.log(logNotice, "Service started"), rvOK);
    EXPECT_EQ(log.open(""), rvOK);
    EXPECT_EQ(log.log(logNotice, "Service started"), rvOK);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SystemLog, LineLayout)
{
    struct Case {
        int32_t level;
        std::string text;
        std::string detail;
        std::string expected;  // after the stamp
    };
    // An empty detail leaves out the angle brackets but keeps the blank after the tag, while a
    // detail of one blank is still shown. Levels outside 0 to 7 get no tag. CR and LF are written
    // as \r and \n, other control characters as \x with two upper-case hex digits.
    const Case cases[] = {
        {5, "Service started", "", "Service started {NOTICE} \r\n"},
        {3, "Config file", "bad key", "Config file {ERROR}  <bad key>\r\n"},
        {0, "x", " ", "x {EMERGENCY}  < >\r\n"},
        {8, "no tag", "", "no tag\r\n"},
        {-1, "no tag", "", "no tag\r\n"},
        // Client text cannot end the line or forge another one.
        {7, "GET /\r\n[2009/03/14 15:09:26.535 6] forged", "a\nb\x01\x1f\x7f\t",
         "GET /\\r\\n[2009/03/14 15:09:26.535 6] forged {DEBUG}  <a\\nb\\x01\\x1F\\x7F\\x09>\r\n"},
    };
    ASSERT_EQ(log.open(dir), rvOK);
    for (const auto& c : cases) {
        // Starting without a file leaves exactly one line to compare in each round.
        fs::remove(file());
        EXPECT_EQ(log.log(c.level, c.text, c.detail), rvOK);
        EXPECT_EQ(afterStamp(contents(file())), c.expected) << c.text;
    }
}

TEST_F(SystemLog, StampIsTheCurrentTimeInGmtOrLocalTime)
{
    ASSERT_EQ(log.open(dir), rvOK);
    for (const bool gmt : {true, false}) {
        log.setUseGMT(gmt);
        // Gives the current time in the same form and zone as the stamp. Fields of fixed width,
        // largest first, let plain text comparison order the times, so the stamp must lie between
        // the readings taken before and after the call.
        auto now = [gmt] {
            sXPDateTime date;
            date.setNow();
            if (!gmt)
                date.toLocal();
            std::string text;
            date.toStandardText(text);
            return text.substr(0, 23);  // date, time and milliseconds: sortable
        };
        fs::remove(file());
        const std::string before = now();
        log.log(logInfo, "tick");
        const std::string after = now();
        // Skips the opening bracket and takes 23 characters: ten of date, a blank and twelve of
        // time.
        const std::string stamp = contents(file()).substr(1, 23);
        EXPECT_LE(before, stamp) << (gmt ? "GMT" : "local");
        EXPECT_LE(stamp, after) << (gmt ? "GMT" : "local");
    }
}

TEST_F(SystemLog, OpenTargets)
{
    // With or without its trailing separator, the directory gets the named file.
    for (const std::string& target : {dir, dir + "/"}) {
        fs::remove(file());
        EXPECT_EQ(log.open(target), rvOK) << target;
        log.log(logNotice, "here");
        EXPECT_TRUE(fs::exists(file())) << target;
    }
    // A directory that cannot be written leaves the log silent.
    EXPECT_EQ(log.open(dir + "/missing"), rvError);
    EXPECT_EQ(log.log(logNotice, "lost"), rvOK);
    EXPECT_FALSE(fs::exists(dir + "/missing"));
    // Only "console" itself means standard output; other spellings are directories.
    if (!fs::exists("Console")) {
        EXPECT_EQ(log.open("Console"), rvError);
    }
}

TEST_F(SystemLog, ConsoleTarget)
{
    ASSERT_EQ(log.open("console"), rvOK);
    testing::internal::CaptureStdout();
    log.log(logWarning, "on the console", "d");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(afterStamp(out), "on the console {WARNING}  <d>\r\n");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SystemLog, ErrorEchoOnStandardError)
{
    struct Case {
        int32_t level;
        std::string text;
        std::string detail;
        std::string echoed;
        // Rows that give no threshold let all levels through. The last row sets logCritical to
        // show that a line dropped by the threshold is not echoed either.
        int32_t threshold = 255;
    };
    // The echo has no stamp and no tag, joins text and detail with a colon, and ends in LF alone.
    // Control characters are escaped as in the file. An error, anything more severe and the
    // untagged level -1 are echoed; a warning is not.
    const Case cases[] = {
        {logError, "Config file", "x.conf: line: 5 - Unexpected end of context found",
         "Config file: x.conf: line: 5 - Unexpected end of context found\n"},
        {logCritical, "Cannot initialise Admin site", "", "Cannot initialise Admin site\n"},
        {-1, "untagged", "", "untagged\n"},
        {logError, "a\r\nforged", "b\x01", "a\\r\\nforged: b\\x01\n"},
        {logWarning, "not an error", "", ""},
        {logError, "dropped by the threshold", "", "", logCritical},
    };
    log.setErrorEcho(true);
    for (const auto& c : cases) {
        // No target yet: the echo alone shows the line.
        log.setLevel(c.threshold);
        testing::internal::CaptureStderr();
        EXPECT_EQ(log.log(c.level, c.text, c.detail), rvOK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echoed) << c.text;
    }
    EXPECT_TRUE(fs::is_empty(dir));

    // The file gets its line as well; once off, nothing more is echoed.
    log.setLevel(255);
    ASSERT_EQ(log.open(dir), rvOK);
    testing::internal::CaptureStderr();
    log.log(logError, "both", "d");
    log.setErrorEcho(false);
    log.log(logEmergency, "file only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "both: d\n");
    const std::string written = contents(file());
    EXPECT_NE(written.find("] both {ERROR}  <d>\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("] file only {EMERGENCY} \r\n"), std::string::npos) << written;
}

TEST_F(SystemLog, Threshold)
{
    EXPECT_EQ(log.getLevel(), 255);
    // The default threshold lets through even 8, a level beyond the tagged ones.
    EXPECT_TRUE(log.isEnabled(8));
    struct Case {
        const char* name;
        int32_t level;
    };
    // Names match without regard to case. An unknown or empty name gives 0, the strictest named
    // level, so a mistyped setting silences nearly everything instead of opening the log wide.
    const Case cases[] = {
        {"warning", 4}, {"WARNING", 4}, {"Debug", 7}, {"EMERG", 0}, {"ERR", 3},
        {"verbose", 0}, {"", 0},        {"ERROR", 0},  // only the short name counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sXPSystemLog::levelFromName(c.name), c.level) << c.name;
        log.setLevelName(c.name);
        EXPECT_EQ(log.getLevel(), c.level) << c.name;
    }

    ASSERT_EQ(log.open(dir), rvOK);
    // Becomes threshold 0: a notice is dropped, an emergency still passes.
    log.setLevelName("verbose");
    log.log(logNotice, "dropped");
    EXPECT_EQ(contents(file()), "");
    log.log(logEmergency, "kept");
    EXPECT_EQ(afterStamp(contents(file())), "kept {EMERGENCY} \r\n");

    log.setLevel(-1);  // signed comparison: nothing passes
    EXPECT_FALSE(log.isEnabled(0));
}

TEST_F(SystemLog, FailedWritesAreReported)
{
    ASSERT_EQ(log.open(dir), rvOK);
    EXPECT_EQ(log.log(logNotice, "one"), rvOK);
    // The file is opened for each line, so it may be moved away in between.
    fs::rename(file(), file("old.log"));
    EXPECT_EQ(log.log(logNotice, "two"), rvOK);
    EXPECT_EQ(afterStamp(contents(file())), "two {NOTICE} \r\n");
    // With the folder gone the line cannot be written and the call says so. The target is kept all
    // the same: once the folder is back, the next line goes through without a new open().
    fs::remove_all(dir);
    EXPECT_EQ(log.log(logNotice, "three"), rvError);
    fs::create_directory(dir);
    EXPECT_EQ(log.log(logNotice, "four"), rvOK);
}

TEST_F(SystemLog, PathFor)
{
    // The preset text shows that the path is left alone whenever the result is rvEmpty.
    sXPFilePath path("unchanged");
    EXPECT_EQ(log.pathFor("request.log", path), rvEmpty);  // no target yet
    EXPECT_EQ(path.text(), "unchanged");
    struct Case {
        std::string target;
        std::string name;
        ereturnvalue result;
        std::string path;
    };
    // The path is tidied by its text alone: "sub/.." drops out although no such folder was made. A
    // trailing separator on the target does not lead to a double one.
    const Case cases[] = {
        {dir, "request.log", rvOK, dir + "/request.log"},
        {dir + "/", "request.log", rvOK, dir + "/request.log"},
        {dir, "sub/../site.log", rvOK, dir + "/site.log"},
        {dir, "", rvEmpty, "unchanged"},
    };
    for (const auto& c : cases) {
        log.open(c.target);
        sXPFilePath out("unchanged");
        EXPECT_EQ(log.pathFor(c.name, out), c.result) << c.target << " " << c.name;
        EXPECT_EQ(out.text(), c.path) << c.target << " " << c.name;
    }
}

TEST_F(SystemLog, AppendLine)
{
    struct Case {
        const char* what;
        std::string path;
        int32_t threshold;
        std::string text;
        bool onlyIfExists;
        ereturnvalue result;
    };
    const std::string missing = file("missing.log");
    // Each row is turned down for a different reason, and none may leave a file behind, not even
    // an empty one.
    const Case cases[] = {
        {"empty text", missing, 255, "", false, rvEmpty},
        {"empty path", "", 255, "x", false, rvEmpty},
        {"level not enabled", missing, 5, "x", false, rvEmpty},
        {"missing while only if it exists", missing, 255, "x", true, rvNotFound},
        {"cannot open", dir + "/no/such.log", 255, "x", false, rvError},
    };
    for (const auto& c : cases) {
        log.setLevel(c.threshold);
        EXPECT_EQ(log.appendLine(c.path, logInfo, c.text, c.onlyIfExists), c.result) << c.what;
        EXPECT_FALSE(fs::exists(missing)) << c.what;
    }

    log.setLevel(255);
    const std::string request = file("request.log");
    // The log has no target in this test: appendLine works on the path it is given. This call
    // creates the file, which is why the next one can ask for it to exist already.
    EXPECT_EQ(log.appendLine(request, logInfo, "first\r\n", false), rvOK);
    EXPECT_EQ(log.appendLine(request, logInfo, "raw\x01", true), rvOK);
    EXPECT_EQ(contents(request), "first\r\nraw\x01");  // byte for byte, no line end added
}

TEST_F(SystemLog, LinesFromManyThreadsNeverInterleave)
{
    ASSERT_EQ(log.open(dir), rvOK);
    constexpr int kThreads = 6;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the threads are joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                // Even threads write stamped lines and odd ones raw lines to the same file, so the
                // two ways of writing must also be kept apart from each other. The raw calls
                // refuse a missing file, so the full total relies on open() having made it before
                // the threads start.
                if (t % 2 == 0)
                    log.log(logInfo, text, std::string(200, 'd'));
                else
                    log.appendLine(file(), logInfo, text + "\r\n", true);
            }
        });
    }
    // All threads must be done before the file is read, and destroying a thread that was not
    // joined would end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(log.sync(), rvOK);

    // Every line whole: a stamped log line with its full detail, or a request line.
    const std::string detailTail = " {INFO}  <" + std::string(200, 'd') + ">\r";
    std::set<std::string> seen;
    std::istringstream lines(contents(file()));
    std::string one;
    size_t count = 0;
    while (std::getline(lines, one)) {
        ++count;
        std::string body = one.front() == '[' ? afterStamp(one) : one;
        const std::string_view tail = one.front() == '[' ? std::string_view(detailTail) : "\r";
        // The body must be longer than its tail, so a line that lost its text fails too.
        ASSERT_TRUE(body.size() > tail.size() && body.ends_with(tail)) << one;
        body.resize(body.size() - tail.size());
        ASSERT_TRUE(body.starts_with("thread ")) << one;
        seen.insert(body);
    }
    // Six threads with 100 lines each make 600. The set adds what the count cannot show: a line
    // written twice while another was lost would keep the count right but leave the set smaller.
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(seen.size(), count);
}

TEST(SystemLogInstance, MadeOnFirstUseAndAfterDestroy)
{
    // Drops an instance that earlier code in this process may have made, so the test starts from a
    // known state.
    sXPSystemLog::destroyInstance();
    sXPSystemLog* first = sXPSystemLog::instance();
    EXPECT_EQ(sXPSystemLog::instance(), first);
    // Serves as a mark: reading 255 after the destroy proves a new object. Comparing pointers
    // would not, as the new object may get the old address. From the destroy on, first must not be
    // used.
    first->setLevel(3);
    sXPSystemLog::destroyInstance();
    EXPECT_EQ(sXPSystemLog::instance()->getLevel(), 255);
    sXPSystemLog::destroyInstance();
}
