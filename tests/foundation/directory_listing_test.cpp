/*
 * Builds small real folders and checks what sXPFilePath::listDirectory puts into a set of
 * sXPDirEntry. The order seen by a caller is the set's order, so the entry's operator< is tested
 * along with the listing. The pattern, the two switches and the kind of file decide what gets in;
 * a listing left with nothing gives rvEmpty, while a path that is no directory gives rvReject. The
 * last tests check the entry and wildcardMatch without touching the disk.
 */
#include "foundation/directory_listing.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own, with helpers that fill it and turn a listing into
// names that are easy to compare.
class ListingFolder : public ::testing::Test {
protected:
    void file(const std::string& name, std::size_t size = 0) { folder_.writeFile(name, std::string(size, 'x')); }
    void folder(const std::string& name) { fs::create_directories(root_ / name); }

    // Names of the listing in its order, "/" after a directory's name.
    std::vector<std::string> list(const std::string& pattern, bool withDirectories, bool withDotEntries,
                                  ereturnvalue expected)
    {
        std::set<sXPDirEntry> out;
        // A default entry has an empty name, so if the listing merely added to the set, an extra
        // "" would show up in the names.
        out.insert(sXPDirEntry());  // stale content is dropped
        EXPECT_EQ(sXPFilePath(root_.string()).listDirectory(pattern, withDirectories, withDotEntries, out), expected)
            << pattern;
        std::vector<std::string> names;
        // Walks the set in operator< order, so the returned vector checks the sorting as well as
        // the content.
        for (const auto& entry : out)
            names.push_back(entry.name + (entry.isDirectory ? "/" : ""));
        return names;
    }

    TempFolder folder_;
    // Initialised from folder_. Members are built in the order they are declared, so folder_ has
    // to stay above this line.
    const fs::path& root_ = folder_.path();
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(ListingFolder, EmptyFolderHasOnlyItsDotEntries)
{
    // The dot entries count as content, so with both switches on even an empty folder gives rvOK.
    // They are directories too: withDotEntries has no effect when withDirectories is off.
    EXPECT_EQ(list("", true, true, rvOK), (Names{"./", "../"}));
    EXPECT_EQ(list("", true, false, rvEmpty), Names{});
    EXPECT_EQ(list("", false, true, rvEmpty), Names{});
}

TEST_F(ListingFolder, DirectoriesFirstThenNamesByteByByte)
{
    // The name starting with byte 0xE9 has to come last, which holds when bytes are compared as
    // unsigned; as signed values it would sort before "B". Upper case precedes lower case, since
    // "B" is 0x42 and "a" is 0x61.
    for (const char* name : {"b", "a", "B", "a.txt", "ab", "\xe9t\xe9"})
        file(name);
    folder("z");
    folder("A");
    EXPECT_EQ(list("", true, true, rvOK), (Names{"./", "../", "A/", "z/", "B", "a", "a.txt", "ab", "b", "\xe9t\xe9"}));
    EXPECT_EQ(list("*", true, false, rvOK), (Names{"A/", "z/", "B", "a", "a.txt", "ab", "b", "\xe9t\xe9"}));
    // "*.*" also takes names without a dot, and leaving out directories drops the dot entries even
    // though they were asked for.
    EXPECT_EQ(list("*.*", false, true, rvOK), (Names{"B", "a", "a.txt", "ab", "b", "\xe9t\xe9"}));
}

TEST_F(ListingFolder, PatternsSelectEntries)
{
    for (const char* name : {"index.html", "index.htm", "a.txt", "b.TXT", "noext", "x.tar.gz"})
        file(name);
    folder("sub.d");
    file("sub.d/inner.txt");
    struct Case {
        const char* pattern;
        Names names;
    };
    // A final dot in "*." asks for names without one, and ".*" may match nothing, so "noext.*"
    // finds "noext". "?" needs exactly one character, which leaves out "index.htm". A folder in
    // the pattern moves the listing there, and the names come back without it. If that folder is
    // missing the result is rvEmpty, unlike a missing starting folder, which is rejected.
    const std::vector<Case> cases = {
        {"*.txt", {"a.txt"}},  // byte by byte, as the file system names them
        {"index.*", {"index.htm", "index.html"}},
        {"index.htm?", {"index.html"}},
        {"*.", {"noext"}},
        {"noext.*", {"noext"}},
        {"*.d", {"sub.d/"}},
        {"?.*", {"a.txt", "b.TXT", "x.tar.gz"}},
        {"sub.d/*.txt", {"inner.txt"}},
        {"nothing*", {}},
        {"missing/*", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(c.pattern, true, false, c.names.empty() ? rvEmpty : rvOK), c.names) << c.pattern;
}

TEST_F(ListingFolder, EntriesCarrySizeAndDateAndSkipWhatIsNoFile)
{
    file("data", 1234);
    fs::last_write_time(root_ / "data",
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1234567890))));
    // A FIFO is neither a file nor a directory, and the dangling link leads nowhere; both are left
    // out without making the listing fail.
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root_ / "data", root_ / "link");
    fs::create_symlink(root_ / "gone", root_ / "dangling");

    std::set<sXPDirEntry> out;
    ASSERT_EQ(sXPFilePath(root_.string()).listDirectory("", false, false, out), rvOK);
    ASSERT_EQ(out.size(), 2U);  // data and the link to it
    // Holds GMT fields for the second that was written to the file. The link has to show the same
    // size and date, so links are followed and the target is described, not the link itself.
    sXPDateTime expected;
    expected.setTime(1234567890);
    for (const auto& entry : out) {
        EXPECT_EQ(entry.size, 1234U) << entry.name;
        EXPECT_EQ(entry.size64, 1234U) << entry.name;
        EXPECT_TRUE(entry.modified == expected) << entry.name;
        EXPECT_EQ(entry.isDirectory, 0) << entry.name;
    }
}

TEST_F(ListingFolder, OnlyADirectoryCanBeListed)
{
    file("plain");
    std::set<sXPDirEntry> out;
    // A plain file and a missing path give the same result, so a caller cannot tell them apart by
    // it. An empty path is reported as a programming error instead.
    EXPECT_EQ(sXPFilePath((root_ / "plain").string()).listDirectory("", true, true, out), rvReject);
    EXPECT_EQ(sXPFilePath((root_ / "missing").string()).listDirectory("", true, true, out), rvReject);
    EXPECT_EQ(sXPFilePath().listDirectory("", true, true, out), rvPrograming);
    EXPECT_TRUE(out.empty());
}

TEST(DirEntry, OrderAndDotEntries)
{
    sXPDirEntry fresh;
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.size, 0U);
    EXPECT_TRUE(fresh.modified.isBlank());
    EXPECT_EQ(fresh.isDirectory, 0);

    sXPDirEntry dir;
    dir.name = "zz";
    dir.isDirectory = 1;
    sXPDirEntry file;
    file.name = "aa";
    // The directory flag is compared before the name, so "zz" as a directory precedes "aa" as a
    // file.
    EXPECT_TRUE(dir < file);
    EXPECT_FALSE(file < dir);
    sXPDirEntry longer = file;
    longer.name = "aab";
    EXPECT_TRUE(file < longer);

    for (const char* name : {".", ".."}) {
        sXPDirEntry e;
        e.name = name;
        EXPECT_TRUE(e.isDotEntry()) << name;
    }
    // Just the exact names "." and ".." qualify. A leading dot is not enough, and an empty name
    // must be handled too.
    for (const char* name : {"...", ".x", ""}) {
        sXPDirEntry e;
        e.name = name;
        EXPECT_FALSE(e.isDotEntry()) << name;
    }
}

TEST(Wildcard, MatchesTheWayListingsDo)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // In "x.*" the dot may be missing only where the name ends: "x" matches, "xy" does not. In
    // "a*b*c" the stars take "xx" and "yy", and without a final "c" the match fails. An empty
    // pattern matches just the empty name here, whereas listDirectory takes an empty pattern to
    // mean everything, so it cannot simply pass it on.
    const Case cases[] = {
        {"*", "", true},          {"*.*", "noext", true},  {"*.*", "a.b", true},   {"*.*", ".", true},
        {"*.txt", "a.txt", true}, {"*.txt", "a.TXT", false}, {"*.txt", "atxt", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},     {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false}, {"x.*", "x", true},
        {"x.*", "x.y.z", true},   {"x.*", "xy", false},     {"*.", "abc", true},    {"*.", "a.b", false},
        {"", "", true},           {"", "a", false},         {"**a", "ba", true},    {"a*", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}
