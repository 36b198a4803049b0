/*
 * Checks the system, network, base64 and file built-ins by running short scripts and comparing the
 * values their globals hold afterwards. Several tests hand a source to globalsOf, which runs it in
 * a fresh BuiltinScript and joins the shown slots with blanks, so one expected string covers
 * several calls. Slot order is the key to reading those strings: a variable passed to a call takes
 * its slot before the variable that receives the result. The platform's facts can be replaced
 * while a fake object lives, and the file tests work in a temporary folder filled anew for each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/date_time.h"
#include "platform/os_host_name.h"
#include "platform/os_system_facts.h"
#include "tests/foundation/temp_folder.h"
#include "tests/serverscript/builtin_calls.h"

namespace {

// Facts of a made-up machine; an empty text stands for a system that does not tell.
class FakeSystemFacts : public sOSSystemFacts {
public:
    FakeSystemFacts(std::string user, std::string node, std::string release)
        : user_(std::move(user)), node_(std::move(node)), release_(std::move(release))
    {
        // The installed pointer is this object itself, so the destructor must take it out again
        // before the object goes. Keep each fake in a block of its own: if two overlapped, the end
        // of the first would leave none installed.
        install(this);
    }
    ~FakeSystemFacts() override { install(nullptr); }

    bool userName(std::string& name) const override { return give(user_, name); }
    bool computerName(std::string& name) const override { return give(node_, name); }
    bool kernelRelease(std::string& release) const override { return give(release_, release); }

private:
    // An empty fact answers false and leaves out untouched, so the caller sees a failed query
    // rather than an empty name.
    static bool give(const std::string& fact, std::string& out)
    {
        if (fact.empty())
            return false;
        out = fact;
        return true;
    }
    std::string user_, node_, release_;
};

// Runs one source and answers its first count globals as the test reads them;
// globals take slots in the order the source first names them.
std::string globalsOf(const std::string& source, int count)
{
    BuiltinScript script;
    // A failed run gives the error message in place of the values, so the comparison in the test
    // fails and shows the reason.
    if (script.runSource(source) != rvOK)
        return script.message;
    std::string out;
    for (int slot = 1; slot <= count; ++slot)
        out += (slot > 1 ? " " : "") + script.show(slot);
    return out;
}

// Tells globalsOf how many slots to show, counted from the blanks in the expected text: "1 1 1"
// has two blanks and asks for three slots. This holds only while no shown value contains a blank;
// an empty text still counts, because it is shown as ''.
int wordCount(std::string_view globals)
{
    return static_cast<int>(std::count(globals.begin(), globals.end(), ' ')) + 1;
}

TEST(SystemBuiltinsTest, SystemFactsComeFromThePlatform)
{
    {
        // The version number is the major part plus the minor part in hundredths, and the rest of
        // the release is ignored: 6.1.0-13-amd64 gives 6 + 1/100 = 6.01, while 5.10 below gives 5
        // + 10/100 = 5.10.
        FakeSystemFacts facts("www", "Node-1.example", "6.1.0-13-amd64");
        EXPECT_EQ(globalsOf("$u = getosusername(); $c = getoscomputername(); $v = getosversion();", 3),
                  "'www' 'Node-1.example' 6.010000");
    }
    {
        // Texts that the system does not tell become 'ERROR', but a missing version becomes null.
        FakeSystemFacts facts("", "", "");
        EXPECT_EQ(globalsOf("$u = getosusername(); $c = getoscomputername(); $v = getosversion();", 3),
                  "'ERROR' 'ERROR' null");
    }
    {
        FakeSystemFacts facts("x", "y", "5.10");
        EXPECT_EQ(globalsOf("$v = getosversion();", 1), "5.100000");
    }
    // Both fakes and their blocks are over here, so the built-ins have to answer from the real
    // machine. The node name is compared with what sOSHostName reads; the user name cannot be
    // known beforehand, so it is only checked not to be the error text.
    std::string node;
    ASSERT_TRUE(sOSHostName::read(node));
    const std::string real = globalsOf("$u = getosusername(); $c = getoscomputername();", 2);
    EXPECT_EQ(real.substr(real.find(' ') + 1), "'" + node + "'");
    EXPECT_EQ(real.find("ERROR"), std::string::npos) << real;
}

TEST(SystemBuiltinsTest, NetworkTextsAndBase64)
{
    struct Case {
        const char* source;
        const char* globals;
    };
    const Case cases[] = {
        {"$a = validnetlocation(\"www.example.com\"); $b = validnetlocation(\"10.0.0.1:8080\");"
         "$c = validnetlocation(\"a.b:80\");",
         "1 1 1"},
        {"$a = validnetlocation(\"localhost\"); $b = validnetlocation(\".a.b\"); $c = validnetlocation(\"a.b-\");"
         "$d = validnetlocation(\"a..b\"); $e = validnetlocation(\"a_b.c\"); $f = validnetlocation(\"\");",
         "0 0 0 0 0 0"},
        {"$a = base64encode(\"Hi!\"); $b = base64encode(\"\"); $c = base64unencode(\"SGkh\");"
         "$d = base64unencode(\"SGkh=\"); $e = base64unencode(\"S*kh\"); $f = base64unencode(\"\");",
         "'SGkh' '' 'Hi!' '' '' ''"},
        {"$a = base64encode(base64unencode(\"AAH/\")); $b = base64encode(base64unencode(\"////\"));",
         "'AAH/' '////'"},
        {"$a = dnslookup(\"127.0.0.1\", $ip); $n = revdnslookup(\"localhost\", $name);",
         "'127.0.0.1' 1 '' -3"},
        {"$a = dnslookup(\"no-such-host.invalid\", $ip);", "null 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(globalsOf(c.source, wordCount(c.globals)), c.globals);
    }
}

// Related built-ins share one label in their error, so getosversion is reported as getosinfo and
// filesize as scriptsdebug. Built-ins that fill variables, such as dnslookup and directorylist,
// fail with another wording, which counts arguments from 1: in the last case "d" stands sixth,
// where a variable is needed.
TEST(SystemBuiltinsTest, WrongCountsNameTheirLabels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"getosusername(1);", "getosinfo. Expecting 0 arguments, 1 were provided"},
        {"getosversion(1, 2);", "getosinfo. Expecting 0 arguments, 2 were provided"},
        {"filesize();", "scriptsdebug. Expecting 1 arguments, 0 were provided"},
        {"filepathisrelative(\"a\", \"b\");", "scriptsdebug. Expecting 1 arguments, 2 were provided"},
        {"base64unencode();", "base64code. Expecting 1 arguments, 0 were provided"},
        {"validnetlocation();", "validnetlocation. Expecting 1 arguments, 0 were provided"},
        {"mimetype(\"a\", \"b\");", "mimetype. Expecting 1 arguments, 2 were provided"},
        {"dnslookup(\"a\");", "Invalid number of function arguments. Expected 2, actual 1"},
        {"directorylist(\"/\", \"*\", $a, $b, $c, \"d\", 0, 0);", "Invalid function argument 6. Must be a variable"},
    };
    for (const auto& [source, error] : cases) {
        BuiltinScript script;
        EXPECT_NE(script.runSource(source), rvOK) << source;
        EXPECT_NE(script.message.find(error), std::string::npos) << script.message;
    }
}

class FileBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes, letter case and names are chosen for the listing tests: the files hold 5, 1, 0
        // and 2 bytes, one name starts with a dot and one has no extension. Zdir and adir tell the
        // sort orders apart, since Z comes before a by character code but after it when case is
        // ignored.
        root.writeFile("b.TXT", "12345");
        root.writeFile("a.txt", "1");
        root.writeFile(".hidden", "");
        root.writeFile("noext", "xy");
        std::filesystem::create_directory(root / "Zdir");
        std::filesystem::create_directory(root / "adir");
    }

    // Gives "count names sizes flags" for one directorylist call. The dates in slot 3 are left out
    // because they change from run to run.
    std::string list(const std::string& directory, const std::string& pattern, int withDirectories, int withDots)
    {
        BuiltinScript script;
        const std::string source = "$n = directorylist(\"" + directory + "\", \"" + pattern + "\", $names, $sizes, "
                                   "$dates, $flags, " + std::to_string(withDirectories) + ", " +
                                   std::to_string(withDots) + ");";
        if (script.runSource(source) != rvOK)
            return script.message;
        // The four lists take slots 1 to 4, before the count.
        return script.show(5) + " " + script.show(1) + " " + script.show(2) + " " + script.show(4);
    }

    TempFolder root;
};

TEST_F(FileBuiltinsTest, PathFactsOfFilesDirectoriesAndMissingPaths)
{
    const std::string file = root / "b.TXT";
    // 3 GiB is 3221225472 bytes, more than a signed 32-bit number holds, so filesize must stop at
    // 2147483647 instead of wrapping to a negative size.
    std::filesystem::resize_file(root / "a.txt", 3ull << 30);  // sparse: no 3 GiB written
    struct Case {
        std::string source;
        const char* globals;
    };
    // filepathstatus gives 1 for a file, -4 for a directory and -2 for a missing or empty path.
    // Only the path with a leading slash is absolute here; a backslash or a drive letter still
    // counts as relative. mimetype looks at the last path component alone, so the extension in
    // dir.html/file has no effect.
    const Case cases[] = {
        {"$a = filepathstatus(\"" + file + "\"); $b = filepathstatus(\"" + root.text() +
             "\"); $c = filepathstatus(\"" + root.text() + "/none\"); $d = filepathstatus(\"\");",
         "1 -4 -2 -2"},
        {"$a = filesize(\"" + file + "\"); $b = filesize(\"" + root.text() + "/none\"); $c = filesize(\"" +
             root.text() + "/a.txt\");",
         "5 0 2147483647"},
        {"$a = filepathisrelative(\"/x\"); $b = filepathisrelative(\"x/y\"); $c = filepathisrelative(\"\\\\x\");"
         "$d = filepathisrelative(\"C:\\\\x\"); $e = filepathisrelative(\"\");",
         "0 1 1 1 1"},
        {"$a = mimetype(\"/d/page.HTML\"); $b = mimetype(\"noext\"); $c = mimetype(\"a.no-such-ext\");"
         "$d = mimetype(\"dir.html/file\");",
         "'text/html' '' '' ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(globalsOf(c.source, wordCount(c.globals)), c.globals);
    }

    BuiltinScript script;
    // The calls from $c on append decoded bytes to a path that exists, and each must answer as for
    // a missing path: the extra bytes belong to the name and must not be cut off. The four list
    // variables take slots 6 to 9, which puts $f in slot 10.
    ASSERT_EQ(script.runSource("$a = filetime(\"" + file + "\"); $b = filetime(\"" + root.text() +
                               "/none\"); $c = filetime(\"" + file + "\" . base64unencode(\"AA==\"));"
                               "$d = filesize(\"" + file + "\" . base64unencode(\"AA==\"));"
                               "$e = filepathstatus(\"" + file + "\" . base64unencode(\"AA==\"));"
                               "$f = directorylist(\"" + root.text() + "\" . base64unencode(\"AA==\"), \"\", $ln, $ls, $ld,"
                               " $lf, 1, 1);"),
              rvOK)
        << script.message;
    ASSERT_NE(script.interpreter.globals[1].date(), nullptr);
    EXPECT_FALSE(script.interpreter.globals[1].date()->isBlank());
    // A missing file still yields a date object, but a blank one, not null.
    for (int slot : {2, 3}) {
        ASSERT_NE(script.interpreter.globals[slot].date(), nullptr);
        EXPECT_TRUE(script.interpreter.globals[slot].date()->isBlank());
    }
    EXPECT_EQ(script.show(4), "0");
    EXPECT_EQ(script.show(5), "-2");
    EXPECT_EQ(script.show(10), "0");
}

TEST_F(FileBuiltinsTest, RelativePathsAreTakenFromTheCurrentDirectory)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked.
    std::filesystem::current_path(root.path());
    const std::string globals = globalsOf("$a = filesize(\"b.TXT\"); $b = filepathstatus(\"adir\");", 2);
    const std::string listed = list(".", "*.txt", 0, 0);
    std::filesystem::current_path(before);
    EXPECT_EQ(globals, "5 -4");
    EXPECT_EQ(listed, "2 ['a.txt','b.TXT'] [1,5] [0,0]");
}

TEST_F(FileBuiltinsTest, ListingsMatchWithoutCaseAndPutDirectoriesFirst)
{
    const std::string dir = root.text();
    struct Case {
        std::string directory;
        const char* pattern;
        int withDirectories;
        int withDots;
        const char* listed;
    };
    // The pattern *.* also matches names without a dot, and an empty pattern matches everything.
    // The pattern applies to directories and dot entries too: z* with both switched on leaves Zdir
    // alone. With everything on, the count is 2 dot entries + 2 directories + 4 files = 8.
    const Case cases[] = {
        {dir, "*.*", 0, 0, "4 ['.hidden','a.txt','b.TXT','noext'] [0,1,5,2] [0,0,0,0]"},
        {dir, "", 1, 0, "6 ['Zdir','adir','.hidden','a.txt','b.TXT','noext'] "},
        {dir, "*", 1, 1, "8 ['.','..','Zdir','adir','.hidden','a.txt','b.TXT','noext'] "},
        {dir, "?.TxT", 0, 0, "2 ['a.txt','b.TXT'] [1,5] [0,0]"},
        {dir, "z*", 1, 1, "1 ['Zdir'] "},
        {dir, "*.none", 1, 1, "0 [] [] []"},
        {dir + "/a.txt", "*", 1, 1, "0 [] [] []"},
        {dir + "/missing", "*", 1, 1, "0 [] [] []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " " + c.pattern);
        const std::string listed = list(c.directory, c.pattern, c.withDirectories, c.withDots);
        // Only the start is compared, because some cases leave out the sizes and flags of
        // directories. Those expected texts end after the closing bracket, so an extra name would
        // still be noticed.
        EXPECT_EQ(listed.substr(0, std::string(c.listed).size()), c.listed);
    }
}

}  // namespace
