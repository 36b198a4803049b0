/*
 * Exercises a log file that several threads append to and that others may delete, move or replace
 * meanwhile. The tests read the file back from disk and compare it byte for byte or line by line.
 * Each append carries a time, and the header callback writes that time into the file, so a header
 * shows both that a new file was begun and which line began it.
 */
#include "foundation/append_file.h"

#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string contents(const std::string& path)
{
    // Binary mode keeps each "\r\n" as written. A file that does not exist reads as an empty
    // string, so polling may begin before it is there.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The header tells the first line's time, so a test sees which line made the file.
void header(std::string& out, const sXPFileTime& firstLineTime)
{
    out = "#header " + std::to_string(firstLineTime.ticks) + "\r\n";
}

std::vector<std::string> lines(const std::string& text)
{
    // A closing "\r\n" adds no empty entry: "a\r\nb\r\n" and "a\r\nb" both give "a" and "b". Two
    // lines run together without a break would come out as one and make the count too small.
    std::vector<std::string> result;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            result.push_back(text.substr(from));  // a torn last line shows up as such
            break;
        }
        result.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return result;
}

}  // namespace

TEST(AppendFile, LineOfAQuietFileIsWrittenWhenAppendReturns)
{
    TempFolder folder;
    sXPAppendFile file(folder / "quiet.log");
    // With nullptr for the header callback the new file starts directly with the line.
    ASSERT_EQ(file.append("one\r\n", nullptr, sXPFileTime(1)), rvOK);
    EXPECT_EQ(contents(folder / "quiet.log"), "one\r\n");
    ASSERT_EQ(file.append("two\r\n", nullptr, sXPFileTime(2)), rvOK);
    EXPECT_EQ(contents(folder / "quiet.log"), "one\r\ntwo\r\n");
    EXPECT_EQ(file.append("", nullptr, sXPFileTime(3)), rvEmpty);
}

TEST(AppendFile, LinesOfManyThreadsArriveWholeOnceAndInTheirOrder)
{
    TempFolder folder;
    const std::string path = folder / "busy.log";
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 3000;
    {
        // The file object lives in this inner block and is still open during the checks, so its
        // destructor cannot be what brought the lines to disk.
        sXPAppendFile file(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&file, t] {
                for (int i = 0; i < linesPerThread; ++i) {
                    const std::string line = "t" + std::to_string(t) + " " + std::to_string(i) +
                                             " padding-to-make-the-line-longer\r\n";
                    // Every line has time 1, so the header reads the same whichever thread comes
                    // first.
                    file.append(line, &header, sXPFileTime(1));
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Lines left to the writer thread reach the disk without a flush.
        const std::size_t expected = 1u + threadCount * linesPerThread;
        // Expected are 8 * 3000 lines and one header, 24001 in all. The loop sleeps at most 200
        // times for 10 ms; the check after it reports what is still missing.
        for (int waited = 0; lines(contents(path)).size() < expected && waited < 2000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<std::string> written = lines(contents(path));
        ASSERT_EQ(written.size(), expected);
        EXPECT_EQ(written[0], "#header 1");
        std::map<int, int> nextOf;
        for (std::size_t k = 1; k < written.size(); ++k) {
            int t = -1;
            int i = -1;
            char tail[64] = {};
            // The width 63 leaves room for the terminating zero in tail. A line torn or mixed with
            // another fails here or at the comparison of the tail.
            ASSERT_EQ(std::sscanf(written[k].c_str(), "t%d %d %63s", &t, &i, tail), 3) << written[k];
            ASSERT_STREQ(tail, "padding-to-make-the-line-longer") << written[k];
            // nextOf starts at 0 for each thread and grows by one per line, so a lost, doubled or
            // swapped line breaks the sequence. The order between threads is left open.
            EXPECT_EQ(i, nextOf[t]++) << "thread " << t << " out of order";
        }
    }
}

TEST(AppendFile, FileGoneOrReplacedIsNoticedBeforeTheNextLine)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(const std::string& path);
        std::string expectedNew;  // the file at the path after the second line
        std::string expectedAside;
    } cases[] = {
        {"deleted: a new file with its header", [](const std::string& path) { std::filesystem::remove(path); },
         "#header 2\r\nsecond\r\n", ""},
        {"moved away: the old keeps its lines", [](const std::string& path) {
             std::filesystem::rename(path, path + ".1");
         },
         "#header 2\r\nsecond\r\n", "#header 1\r\nfirst\r\n"},
        {"replaced by an existing file: no header in it", [](const std::string& path) {
             std::filesystem::rename(path, path + ".1");
             std::ofstream(path, std::ios::binary) << "other\r\n";
         },
         "other\r\nsecond\r\n", "#header 1\r\nfirst\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder / "site.log";
        sXPAppendFile file(path);
        ASSERT_EQ(file.append("first\r\n", &header, sXPFileTime(1)), rvOK);
        // The file object is not told of the change. An open descriptor follows a renamed file, so
        // without a check before the second append that line would land in the ".1" file.
        c.change(path);
        ASSERT_EQ(file.append("second\r\n", &header, sXPFileTime(2)), rvOK);
        EXPECT_EQ(contents(path), c.expectedNew);
        if (!c.expectedAside.empty()) {
            EXPECT_EQ(contents(path + ".1"), c.expectedAside);
        }
    }
}

TEST(AppendFile, FileThatCannotBeOpenedLosesTheLineAndIsTriedAgain)
{
    TempFolder folder;
    const std::string path = folder / "later/site.log";
    sXPAppendFile file(path);
    // The folder is not created by append. The failed line is reported and dropped, not kept for
    // later: after the folder exists, the file holds "kept" alone.
    EXPECT_EQ(file.append("lost\r\n", nullptr, sXPFileTime(1)), rvError);
    std::filesystem::create_directory(folder / "later");
    EXPECT_EQ(file.append("kept\r\n", nullptr, sXPFileTime(2)), rvOK);
    EXPECT_EQ(contents(path), "kept\r\n");
}

TEST(AppendFile, CloseWritesEverythingAndTheNextLineOpensAgain)
{
    TempFolder folder;
    const std::string path = folder / "site.log";
    sXPAppendFile file(path);
    file.append("a\r\n", nullptr, sXPFileTime(1));
    file.close();
    std::filesystem::remove(path);
    // The append after close needs no call to open. The header with time 2 proves that the file
    // was made anew for this line.
    file.append("b\r\n", &header, sXPFileTime(2));
    EXPECT_EQ(contents(path), "#header 2\r\nb\r\n");
}
