/*
 * Checks sXPFilePath in two halves: first as pure text, with joining, cutting, queries, names, URL
 * paths and relations between paths, then against the real file system. Most tests run a table of
 * cases, each on a new path object, and compare both the return value and the resulting text. The
 * file system tests work inside a TempFolder. The current directory and TMPDIR belong to the whole
 * process, so the test that changes them saves them first and puts them back.
 */
#include "foundation/date_time.h"
#include "foundation/file_path.h"
#include "foundation/url.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;


TEST(FilePath, AppendJoinsWithOneSeparatorAndRemovesDotSegments)
{
    struct Case {
        const char* base;
        const char* part;
        const char* joined;
        ereturnvalue result;
    };
    // Dot segments are resolved over the joined text, not over the part alone. For "/www" and
    // "/../../etc/passwd" the first ".." cancels "www", the second finds nothing left to cancel
    // and stays, which gives "/../etc/passwd". An empty part changes nothing, and rvEmpty comes
    // back only when both sides are empty.
    const Case cases[] = {
        {"/www", "/a.htm", "/www/a.htm", rvOK},
        {"/www/", "a.htm", "/www/a.htm", rvOK},
        {"/www/", "/a.htm", "/www/a.htm", rvOK},
        {"/www", "sub/../b", "/www/b", rvOK},
        {"/www/", "/", "/www/", rvOK},
        {"/www", "", "/www", rvOK},
        {"", "../x", "../x", rvOK},  // taken unchanged onto an empty path
        {"", "", "", rvEmpty},
        {"/www", "./a/./b", "/www/a/b", rvOK},
        // A part that climbs out is kept visible, so the caller can refuse it.
        {"/www", "/../../etc/passwd", "/../etc/passwd", rvOK},
    };
    for (const auto& c : cases) {
        sXPFilePath path(c.base);
        EXPECT_EQ(path.append(sXPFilePath(c.part)), c.result) << c.base << " + " << c.part;
        EXPECT_EQ(path.text(), c.joined) << c.base << " + " << c.part;
    }
    sXPFilePath file("a.htm");
    EXPECT_EQ(file.prepend(sXPFilePath("/www")), rvOK);
    EXPECT_EQ(file.text(), "/www/a.htm");
    // The constructor keeps the dot segments as they are, so climbsUp can still find them here.
    EXPECT_TRUE(sXPFilePath("/www/../../etc").climbsUp());
}

TEST(FilePath, EditsCutWhereTheyShould)
{
    using Edit = std::function<ereturnvalue(sXPFilePath&)>;
    // The three edits are wrapped to share one signature, so a single table can drive them.
    const Edit last = [](sXPFilePath& p) { return p.removeLastComponent(); };
    const Edit parent = [](sXPFilePath& p) { return p.toParent(); };
    const Edit extension = [](sXPFilePath& p) { return p.removeExtension(); };
    struct Case {
        const char* name;
        Edit edit;
        const char* before;
        const char* after;
        ereturnvalue result;
    };
    // The first two edits differ at a trailing separator. For "/a/b/" removeLastComponent cuts at
    // the last '/' and leaves "/a/b", while toParent goes on to "/a". For a bare "file.txt" both
    // leave an empty path, but one reports rvEmpty and the other rvOK. The root is never cut.
    const Case cases[] = {
        {"removeLastComponent", last, "file.txt", "", rvEmpty},
        {"removeLastComponent", last, "/a/b", "/a", rvOK},
        {"removeLastComponent", last, "/a/b/", "/a/b", rvOK},
        {"removeLastComponent", last, "/a", "", rvOK},
        {"removeLastComponent", last, "/", "/", rvEmpty},
        {"toParent", parent, "/a/b/", "/a", rvOK},
        {"toParent", parent, "/a/b", "/a", rvOK},
        {"toParent", parent, "/a", "", rvOK},
        {"toParent", parent, "file.txt", "", rvOK},
        {"toParent", parent, "/", "/", rvEmpty},
        {"toParent", parent, "", "", rvInvalidInput},
        {"removeExtension", extension, "/my.dir/file", "/my", rvOK},  // the last '.' anywhere
        {"removeExtension", extension, "/a/b.tar.gz", "/a/b.tar", rvOK},
        {"removeExtension", extension, "/a/b", "/a/b", rvEmpty},
    };
    for (const auto& c : cases) {
        sXPFilePath path(c.before);
        EXPECT_EQ(c.edit(path), c.result) << c.name << " " << c.before;
        EXPECT_EQ(path.text(), c.after) << c.name << " " << c.before;
    }

    // The root's only character is its separator. Stripping it would leave an empty path, so both
    // calls refuse and return false.
    sXPFilePath root("/");
    EXPECT_FALSE(root.stripTrailingSeparator());
    EXPECT_FALSE(root.ensureTrailingSeparator());
    sXPFilePath dir("/a");
    EXPECT_TRUE(dir.ensureTrailingSeparator());
    EXPECT_EQ(dir.text(), "/a/");
    EXPECT_TRUE(dir.stripTrailingSeparator());
    EXPECT_EQ(dir.text(), "/a");
    sXPFilePath empty;
    // A separator added to an empty path would turn it into the root, so the path stays empty.
    EXPECT_FALSE(empty.ensureTrailingSeparator());
    EXPECT_EQ(empty.text(), "");

    sXPFilePath mixed("/a\\b\\c");  // here the conversion goes towards '/'
    mixed.toBackslashes();
    EXPECT_EQ(mixed.text(), "/a/b/c");
}

TEST(FilePath, TestsAndQueries)
{
    struct Case {
        const char* path;
        bool root, relative, endsWithSeparator, climbsUp;
        const char* fileName;
        const char* extension;
    };
    // The file name is whatever follows the last '/', so "/dir/" has none. The extension is looked
    // for in that name only: "/my.dir/file" has none here, although removeExtension above cuts the
    // same path at the dot of the folder. Dots at the end of a longer name, as in "/a../b", are
    // not a climb.
    const Case cases[] = {
        {"/", true, false, true, false, "", ""},
        {"", false, true, false, false, "", ""},
        {"/dir/", false, false, true, false, "", ""},
        {"name", false, true, false, false, "name", ""},
        {"/my.dir/file", false, false, false, false, "file", ""},
        {"/a/b.tar.gz", false, false, false, false, "b.tar.gz", "gz"},
        {"/a/b.", false, false, false, false, "b.", ""},
        {"//server/share", false, false, false, false, "share", ""},
        {"C:\\", false, true, false, false, "C:\\", ""},  // drive letters mean nothing here
        {"/a/../b", false, false, false, true, "b", ""},
        {"/a/..", false, false, false, true, "..", ""},
        {"../a", false, true, false, false, "a", ""},
        {"/a../b", false, false, false, false, "b", ""},
    };
    for (const auto& c : cases) {
        const sXPFilePath path(c.path);
        EXPECT_EQ(path.isRoot(), c.root) << c.path;
        EXPECT_EQ(path.isRelative(), c.relative) << c.path;
        EXPECT_EQ(path.endsWithSeparator(), c.endsWithSeparator) << c.path;
        EXPECT_EQ(path.climbsUp(), c.climbsUp) << c.path;
        // The old text shows that both calls write their result even when it is empty.
        std::string name = "stale", ext = "stale";
        path.fileName(name);
        path.extension(ext);
        EXPECT_EQ(name, c.fileName) << c.path;
        EXPECT_EQ(ext, c.extension) << c.path;
    }
    EXPECT_EQ(sXPFilePath().isSet(), rvEmpty);
    EXPECT_EQ(sXPFilePath("x").isSet(), rvOK);
}

TEST(FilePath, NamesAndTheirRefusedCharacters)
{
    for (char c : std::string("*+,<>?|"))
        EXPECT_FALSE(charIsValidInName(c)) << c;
    // Separators and the colon pass because isValidName is given whole paths, not single names.
    // The last two bytes are above 0x7F and negative where char is signed; they have to pass as
    // well.
    for (char c : std::string(":/\\\" .~\x80\xff"))
        EXPECT_TRUE(charIsValidInName(c)) << c;
    EXPECT_TRUE(sXPFilePath("/a b/c.d").isValidName());
    EXPECT_FALSE(sXPFilePath("/a?b").isValidName());

    sXPFilePath site("My Site*1");
    // The argument says whether spaces may stay: with false both the space and the '*' become '_',
    // with true only the '*' does.
    EXPECT_TRUE(site.sanitizeName(false));
    EXPECT_EQ(site.text(), "My_Site_1");
    sXPFilePath spaced("My Site*1");
    EXPECT_TRUE(spaced.sanitizeName(true));
    EXPECT_EQ(spaced.text(), "My Site_1");
    sXPFilePath empty;
    EXPECT_FALSE(empty.sanitizeName(false));
}

TEST(FilePath, UrlPathsBecomeFilePaths)
{
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"/a/b.htm", "/a/b.htm"},
        {"", "/"},
        {"/a/./b/../c", "/a/c"},
        {"/a\\b", "/a/b"},
        {"/a/..\\b", "/b"},          // a '\' counts as a separator before the dots are taken out
        {"/..\\..\\etc", "/../../etc"},  // still climbing, for the caller to refuse
    };
    for (const auto& c : cases) {
        // The path starts with text in it, so the table also shows that setFromUrlPath replaces
        // the old content, even for an empty URL path, which becomes "/".
        sXPFilePath path("stale");
        EXPECT_EQ(path.setFromUrlPath(c.url), rvOK) << c.url;
        EXPECT_EQ(path.text(), c.path) << c.url;
    }
    // Only the path of the URL is taken. The host and the query are left out, including the '/'
    // inside the query.
    const sXPFilePath fromUrl(sXPUrl("http://host/x/y.htm?q=/z"));
    EXPECT_EQ(fromUrl.text(), "/x/y.htm");
}

TEST(FilePath, ComparisonAndRelationAreByteByByte)
{
    EXPECT_NE(sXPFilePath("/Web"), sXPFilePath("/web"));
    EXPECT_EQ(sXPFilePath("/web"), sXPFilePath("/web"));
    // Byte order puts 'W' (0x57) before 'w' (0x77).
    EXPECT_LT(sXPFilePath("/Web"), sXPFilePath("/web"));

    struct Case {
        const char* a;
        const char* b;
        epathrelation relation;
    };
    // The first path stands for its folder, up to its last '/', so "/web/a.htm" and "/web/b.htm"
    // are one level apart. What is left of the second path decides the rest: "a.htm" has no
    // further separator and is one level down, while "sub/" has one and is inside.
    // "/web/private/a.htm" is unrelated to "/web/priv/" because the separator takes part in the
    // comparison.
    const Case cases[] = {
        {"/web/priv/", "/web/priv", pathSame},
        {"/web/priv/", "/web/priv/a.htm", pathOneLevel},
        {"/web/priv/", "/web/priv/sub/", pathInside},
        {"/web/priv/", "/web/priv/sub/a.htm", pathInside},
        {"/web/priv/", "/web/other/a.htm", pathUnrelated},
        {"/web/priv/", "/web/private/a.htm", pathUnrelated},
        {"/web/priv/", "/Web/priv/a.htm", pathUnrelated},
        {"/web/a.htm", "/web/b.htm", pathOneLevel},
        {"/web/a.htm", "/web/sub/c.htm", pathInside},
        {"/web/a.htm", "/web", pathInside},
        {"/web/a.htm", "/x/y", pathUnrelated},
        {"/web/a.htm", "/web/a.htm", pathSame},
        {"/", "/a.htm", pathOneLevel},
        {"/web/priv/", "", pathUnrelated},
        {"", "/web", pathUnrelated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sXPFilePath(c.a).relationTo(sXPFilePath(c.b)), c.relation) << c.a << " vs " << c.b;
}

TEST(FilePath, StatTellsWhatIsThere)
{
    TempFolder dir;
    dir.writeFile("file.txt", "12345");
    // A whole number of seconds, so a file system that stores times coarsely to the second still
    // returns the same value.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1234567890)));
    fs::last_write_time(dir / "file.txt", when);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        epathkind kind;
        std::uint32_t size;
    };
    // A trailing separator on a name that does not exist asks for a folder, hence the separate
    // kind for "missing/". The last case has a NUL after "file.txt": a system call would stop
    // reading there and find the real file, so the path must be reported as missing instead.
    const Case cases[] = {
        {dir / "file.txt", pathFile, 5},
        {dir.text(), pathDirectory, 0},
        {dir.text() + "/", pathDirectory, 0},
        {dir / "missing", pathMissing, 0},
        {dir / "missing/", pathMissingDirectory, 0},
        {"", pathEmpty, 0},
        {dir / "fifo", pathMissing, 0},  // only files and directories count
        {std::string(dir / "file.txt") + std::string(1, '\0') + "x", pathMissing, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start with values that no case expects, so the checks below prove that stat
        // overwrites them even when it finds nothing.
        std::uint32_t size = 99;
        sXPDateTime modified;
        modified.setNow();
        EXPECT_EQ(sXPFilePath(c.path).stat(size, modified), c.kind) << c.path;
        // The size reported for a folder depends on the file system, so it is not compared.
        if (c.kind != pathDirectory) {
            EXPECT_EQ(size, c.size) << c.path;
        }
        if (c.kind != pathFile && c.kind != pathDirectory) {
            EXPECT_TRUE(modified.isBlank()) << c.path;
        }
        EXPECT_EQ(sXPFilePath(c.path).kind(), c.kind) << c.path;
    }

    std::uint32_t size = 0;
    sXPDateTime modified;
    sXPFilePath(dir / "file.txt").stat(size, modified);
    sXPDateTime expected;
    expected.setTime(1234567890);  // 2009-02-13 23:31:30 GMT
    EXPECT_TRUE(modified == expected);
    EXPECT_TRUE(modified.isGmt);
}

TEST(FilePath, SizesPastFourGigabytesAreClampedNotWrapped)
{
    TempFolder dir;
    // This is 5368709127 bytes. Cut to 32 bits it would read 1073741831, a believable but wrong
    // size, so the 32-bit overload must return its maximum instead.
    const std::uint64_t big = (std::uint64_t{5} << 30) + 7;
    dir.writeFile("big", "");
    std::error_code error;
    // Growing an empty file this way normally takes no disk space. The error code form does not
    // throw, so a file system that cannot do it skips the test.
    fs::resize_file(dir / "big", big, error);
    if (error)
        GTEST_SKIP() << "no sparse file here: " << error.message();
    sXPDateTime modified;
    std::uint32_t size32 = 0;
    std::uint64_t size64 = 0;
    EXPECT_EQ(sXPFilePath(dir / "big").stat(size32, modified), pathFile);
    EXPECT_EQ(size32, 0xFFFFFFFFu);
    // The type of the size argument picks the overload, and the 64-bit one gives the exact size.
    EXPECT_EQ(sXPFilePath(dir / "big").stat(size64, modified), pathFile);
    EXPECT_EQ(size64, big);
}

TEST(FilePath, CreateDirectoriesMakesEachLevelAndLeavesTheCurrentDirectory)
{
    TempFolder dir;
    const fs::path before = fs::current_path();
    // The doubled and the trailing separator must not count as levels with empty names.
    const sXPFilePath deep(dir / "a/b//c/");
    EXPECT_EQ(deep.createDirectories(), rvOK);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_EQ(deep.createDirectories(), rvOK);  // all there already
    EXPECT_EQ(fs::current_path(), before);

    // A plain file where a folder is needed makes the call fail. The path with "made/file" below
    // is no such case, because this file lies directly in the temporary folder and not under
    // "made".
    dir.writeFile("file", "x");
    EXPECT_EQ(sXPFilePath(dir / "x/y").createDirectories(), rvOK);
    EXPECT_EQ(sXPFilePath(dir / "file/sub").createDirectories(), rvFileError);
    EXPECT_EQ(sXPFilePath(dir / "made/file/../z").createDirectories(), rvOK);
    EXPECT_EQ(sXPFilePath().createDirectories(), rvFileError);
    EXPECT_EQ(fs::current_path(), before);

    struct Case {
        std::string path;
        ereturnvalue result;
    };
    // ensureDirectory accepts a folder that exists and makes missing levels, with or without a
    // trailing separator. A file of that name or an empty path is an error.
    const Case cases[] = {
        {dir / "a", rvOK},
        {dir / "new/one", rvOK},
        {dir / "new/two/", rvOK},
        {dir / "file", rvFileError},
        {"", rvFileError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sXPFilePath(c.path).ensureDirectory(), c.result) << c.path;
    EXPECT_TRUE(fs::is_directory(dir / "new/two"));
}

TEST(FilePath, CurrentAndTemporaryDirectories)
{
    TempFolder dir;
    // The current directory is shared by the whole process, so it is kept here to be restored
    // before the temporary folder goes away.
    const fs::path before = fs::current_path();
    // Far longer than any fixed path buffer.
    std::string longPath = dir.text();
    // Adds 6 times 121 characters, 726 in all. Each single name stays at 120, below the usual
    // limit of 255 for one name.
    for (int i = 0; i < 6; ++i)
        longPath += "/" + std::string(120, static_cast<char>('a' + i));
    ASSERT_TRUE(fs::create_directories(longPath));
    EXPECT_EQ(sXPFilePath(longPath).makeCurrentDirectory(), rvOK);
    sXPFilePath current;
    EXPECT_EQ(current.setToCurrentDirectory(), rvOK);
    fs::current_path(before);
    // The system reports the current directory with symbolic links resolved, so the expected path
    // has to be resolved too, in case the temporary folder is reached through a link.
    EXPECT_EQ(current.text(), fs::canonical(longPath).string());

    EXPECT_EQ(sXPFilePath(dir / "missing").makeCurrentDirectory(), rvFileError);
    EXPECT_EQ(sXPFilePath().makeCurrentDirectory(), rvEmpty);
    // Neither failed call may have moved the process to another folder.
    EXPECT_EQ(fs::current_path(), before);

    const char* saved = std::getenv("TMPDIR");
    // The text is copied because the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run. Afterwards the pointer only tells whether the variable was set at all.
    const std::string savedText = saved != nullptr ? saved : "";
    struct Case {
        const char* tmpdir;  // nullptr: not set
        const char* expected;
    };
    // An unset and an empty variable both fall back to "/tmp/". The result ends in exactly one
    // separator, whether or not the variable brought its own.
    const Case cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/spool", "/var/spool/"}, {"/x/", "/x/"}};
    for (const auto& c : cases) {
        if (c.tmpdir != nullptr)
            ::setenv("TMPDIR", c.tmpdir, 1);
        else
            ::unsetenv("TMPDIR");
        sXPFilePath temp;
        EXPECT_EQ(temp.setToTempDirectory(), rvOK);
        EXPECT_EQ(temp.text(), c.expected);
    }
    if (saved != nullptr)
        ::setenv("TMPDIR", savedText.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
