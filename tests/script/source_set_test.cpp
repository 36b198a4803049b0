/*
 * Checks how a script unit with include directives is expanded into a flat list of segments, each
 * with a path, a start line and its text. The fixture builds a small site on disk, load() feeds a
 * page text into the shared set, and segments() prints the result as one string to compare. Each
 * load replaces what the set held before, so a test can load many texts in turn. The last test
 * runs scanner and parser over the segments, to show that the start lines lead an error back to
 * its own file and line.
 */
#include "script/source_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/parser.h"
#include "script/scanner.h"
#include "tests/foundation/temp_folder.h"

namespace {

using namespace std::string_literals;

std::string textOf(const sScriptSourceFile& file) { return std::string(file.text.view()); }

// A site folder with a page, a few include files, and a library beside the site.
class SourceSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "site" / "sub");
        std::filesystem::create_directories(folder.path() / "lib");
        folder.writeFile("site/lib.inc", "$x = 1;\n$y = 2;\n");
        folder.writeFile("site/sub/inner.inc", "#include \"../lib.inc\"\n$z = 3;");
        folder.writeFile("lib/outer.inc", "$o = 1;");
        folder.writeFile("site/empty.inc", "");
        // The s suffix keeps the closing NUL, so the file has 8 bytes; its segment is expected to
        // hold just the 7 before the NUL.
        folder.writeFile("site/nul.inc", "$n = 1;\0"s);
        // Each expansion meets the same directive again, so a limit has to end it.
        folder.writeFile("site/self.inc", "#include \"self.inc\"\n");
        folder.writeFile("site/bad.inc", "$a = 1;\n$b = ;\n");
        std::filesystem::create_symlink("lib.inc", folder.path() / "site" / "link.inc");
        // No file is written under this name: the page text comes from a buffer, and the path
        // labels the segments and anchors relative includes.
        page = sXPFilePath(folder / "site/page.wlw");
    }

    // The buffer dies on return while the tests read the segments later, so the set must hold text
    // of its own.
    ereturnvalue load(const std::string& text, int startLine = 1) {
        sXPByteBuffer buffer;
        buffer.assignString(text);
        return set.load(&buffer, page, startLine);
    }

    // Segments as "file@startLine:text", the file relative to the temporary folder.
    std::string segments() {
        std::string out;
        for (int i = 0; i < set.count(); ++i) {
            const sScriptSourceFile& file = *set.fileAt(i);
            std::string path = file.path.text();
            if (path.rfind(folder.text() + "/", 0) == 0) path.erase(0, folder.text().size() + 1);
            out += (i ? " | " : "") + path + "@" + std::to_string(file.startLine) + ":" + textOf(file);
        }
        return out;
    }

    TempFolder folder;
    sXPFilePath page;
    sScriptSourceSet set;
};

// A bare #include, a blank after the hash and a directive behind a statement all stay plain text.
TEST_F(SourceSetTest, AUnitWithoutDirectivesStaysOneSegment) {
    EXPECT_EQ(load("$a = 1;\n#include\n  # include \"x\"\n$b = 2; #include \"lib.inc\"", 4), rvOK);
    EXPECT_EQ(segments(), "site/page.wlw@4:$a = 1;\n#include\n  # include \"x\"\n$b = 2; #include \"lib.inc\"");
    EXPECT_EQ(set.currentPosition(), 0);
    EXPECT_EQ(set.errorPosition(), -1);
    EXPECT_EQ(set.errorLine(), 1);
    EXPECT_EQ(set.errorText(), "");

    EXPECT_EQ(set.load(nullptr, page, 1), rvOK);
    EXPECT_EQ(segments(), "site/page.wlw@1:");
}

TEST_F(SourceSetTest, ADirectiveSplitsTheUnitAroundTheIncludedFile) {
    EXPECT_EQ(load("$a = 1;\r\n\r\n  #include\t\"lib.inc\" \t\r\n$b = 2;\n"), rvOK);
    EXPECT_EQ(segments(),
              "site/page.wlw@1:$a = 1;\r\n\r\n | site/lib.inc@1:$x = 1;\n$y = 2;\n | site/page.wlw@3:\r\n$b = 2;\n");
}

TEST_F(SourceSetTest, IncludesNestAndNamesAreRelativeToTheIncludingFile) {
    struct Case {
        const char* text;
        const char* segments;
    };
    // A directive cuts its file in two, and an empty half is kept as a segment. One plain include
    // gives three segments; the nested first case gives five: page, inner, lib, rest of inner,
    // rest of page.
    const Case cases[] = {
        {"#include \"sub/inner.inc\"\n$p = 1;",
         "site/page.wlw@1: | site/sub/inner.inc@1: | site/lib.inc@1:$x = 1;\n$y = 2;\n | "
         "site/sub/inner.inc@1:\n$z = 3; | site/page.wlw@1:\n$p = 1;"},
        {"#include \"sub\\inner.inc\"", "site/page.wlw@1: | site/sub/inner.inc@1: | site/lib.inc@1:$x = 1;\n$y = 2;\n | "
                                       "site/sub/inner.inc@1:\n$z = 3; | site/page.wlw@1:"},
        {"#include \"..\\lib\\outer.inc\"", "site/page.wlw@1: | lib/outer.inc@1:$o = 1; | site/page.wlw@1:"},
        {"#include \"empty.inc\"\n", "site/page.wlw@1: | site/empty.inc@1: | site/page.wlw@1:\n"},
        {"#include \"link.inc\"", "site/page.wlw@1: | site/link.inc@1:$x = 1;\n$y = 2;\n | site/page.wlw@1:"},
        {"#include \"nul.inc\"", "site/page.wlw@1: | site/nul.inc@1:$n = 1; | site/page.wlw@1:"},
        // Expansion knows nothing of comments and literals.
        {"/*\n#include \"empty.inc\"\n*/", "site/page.wlw@1:/*\n | site/empty.inc@1: | site/page.wlw@2:\n*/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.text), rvOK) << c.text;
        EXPECT_EQ(segments(), c.segments) << c.text;
    }
}

TEST_F(SourceSetTest, BadDirectivesAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"#INCLUDE \"lib.inc\"", "Invalid include directive"},
        {"#Include \"lib.inc\"", "Invalid include directive"},
        {"#include \"lib.inc\" # a comment", "Invalid include directive"},
        {"#include lib.inc", "Invalid include directive"},
        {"#include \"\"", "Invalid include directive"},
        {"#include \"/etc/hostname\"", "Include file absolute path used: \"/etc/hostname\""},
        {"#include \"\\lib.inc\"", "Include file absolute path used: \"/lib.inc\""},
        {"#include \"C:\\lib.inc\"", "Include file absolute path used: \"C:/lib.inc\""},
        {"#include \"c:/lib.inc\"", "Include file absolute path used: \"c:/lib.inc\""},
        {"#include \"missing.inc\"", "Include file error: \"missing.inc\""},
        {"#include \"sub\"", "Include file error: \"sub\""},
        {"#include \"Lib.inc\"", "Include file error: \"Lib.inc\""},
        {"#include \"lib.inc\0.x\""s, "Include file error: \"lib.inc\0.x\""s},
        {"#include \"self.inc\"", "Include nesting too deep: \"self.inc\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load("$a = 1;\n\n" + c.text + "\n$b = 2;", 10), rvReject) << c.text;
        EXPECT_EQ(set.errorText(), c.error) << c.text;
        const bool inSelf = c.error.rfind("Include nesting", 0) == 0;
        EXPECT_EQ(set.errorLine(), inSelf ? 1 : 12) << c.text;
        EXPECT_EQ(set.fileAt(set.errorPosition())->path.text(), inSelf ? folder / "site/self.inc" : page.text());
        EXPECT_LE(set.count(), sScriptSourceSet::kMaxSegments);
    }
}

TEST_F(SourceSetTest, NestingAndSegmentsAreBounded) {
    // A chain of files, each including the next: 16 levels are fine, 17 are not.
    for (int i = 1; i <= 17; ++i)
        folder.writeFile("site/level" + std::to_string(i) + ".inc",
                         i < 17 ? "#include \"level" + std::to_string(i + 1) + ".inc\"\n" : "$deep = 1;");
    folder.writeFile("site/level17.inc", "$deep = 1;");
    // From level2 to level17 the chain is 16 files deep and passes; starting at level1 adds one,
    // and the directive in level16 is refused.
    EXPECT_EQ(load("#include \"level2.inc\""), rvOK);
    EXPECT_EQ(load("#include \"level1.inc\""), rvReject);
    EXPECT_EQ(set.errorText(), "Include nesting too deep: \"level17.inc\"");
    EXPECT_EQ(set.fileAt(set.errorPosition())->path.text(), folder / "site/level16.inc");

    std::string many;
    // A unit begins as one segment and each include adds two: 499 of them make 999, and the 500th
    // would make 1001. The limit on segments reports with the same message as the limit on depth.
    for (int i = 0; i < 500; ++i) many += "#include \"empty.inc\"\n";
    EXPECT_EQ(load(many), rvReject);
    EXPECT_EQ(set.errorText(), "Include nesting too deep: \"empty.inc\"");
    EXPECT_EQ(set.errorLine(), 500);
    EXPECT_EQ(set.count(), 999);
}

TEST_F(SourceSetTest, SelectionAndInsertion) {
    ASSERT_EQ(load("#include \"empty.inc\"\n"), rvOK);
    EXPECT_EQ(set.select(-1), rvError);
    EXPECT_EQ(set.select(3), rvError);
    EXPECT_EQ(set.select(2), rvOK);
    EXPECT_EQ(set.currentFile(), set.fileAt(2));
    EXPECT_EQ(set.currentText(), &set.fileAt(2)->text);
    EXPECT_EQ(set.fileAt(3), nullptr);
    auto front = std::make_unique<sScriptSourceFile>();
    front->startLine = 7;
    // A negative position inserts at the front, and ownership of the segment passes to the set.
    set.insertAfter(-5, std::move(front));
    EXPECT_EQ(set.count(), 4);
    EXPECT_EQ(set.fileAt(0)->startLine, 7);
    set.clear();
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.currentFile(), nullptr);
    EXPECT_EQ(set.currentText(), nullptr);
}

// Parses every segment as the compiler does; the first error as "file:line".
std::string firstError(sScriptSourceSet& set, const std::string& top) {
    std::string error;
    for (int i = 0; i < set.count() && error.empty(); ++i) {
        set.select(i);
        sScriptSourceFile* file = set.currentFile();
        if (file->text.size() == 0) continue;
        std::string path = file->path.text();
        setScannerInput([file](char* buffer, int maximum) { return file->text.read(buffer, maximum, true); });
        setParserHooks(nullptr, [&error, &path, &top](const char*) {
            if (error.empty()) error = path.substr(top.size() + 1) + ":" + std::to_string(scannerLine());
        });
        // The count must start at the segment's own first line before parsing, or the rest of a
        // page after an include would be numbered wrongly.
        resetScanner(file->startLine);
        yyparse();
    }
    // The callbacks refer to locals of this function, so they have to be removed before it
    // returns.
    setScannerInput(nullptr);
    setParserHooks(nullptr, nullptr);
    return error;
}

TEST_F(SourceSetTest, ErrorsNameTheFileAndLineTheyStandIn) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"$a = 1;\n$b = 2;\n#include \"lib.inc\"\n$c = 3;\n$d = ;\n", "site/page.wlw:5"},
        {"$a = 1;\n$b = 2;\n#include \"bad.inc\"\n$c = 3;\n", "site/bad.inc:2"},
        {"$a = 1;\n#include \"sub/inner.inc\"\n$c = ;\n", "site/page.wlw:3"},
        // A directive between the parts of one statement leaves two that do not parse.
        {"if ($a)\n#include \"lib.inc\"\n", "site/page.wlw:2"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(c.text), rvOK) << c.text;
        EXPECT_EQ(firstError(set, folder.text()), c.error) << c.text;
    }
}

}  // namespace
