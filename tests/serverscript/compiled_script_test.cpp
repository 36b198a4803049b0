/*
 * Checks how compiled scripts are read, refused and chosen over their source. The tests write
 * files through the shared fixture, then either run or load an sScriptJob on them or ask
 * resolveScriptFile which of two files a request leads to. A compiled file is a header of text
 * lines, a blank line, the text pieces and then the code image; the header states the sizes, so
 * they must agree with the bytes that follow.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/serverscript/script_file_fixture.h"

namespace {

using CompiledScriptTest = ScriptFileTest;

// A one-unit image whose guard jump is the given operand (little-endian words).
std::string imageWithGuard(std::uint32_t guard)
{
    // Builds ten bytes: a marker, a four-byte word, a second marker and the guard, lowest byte
    // first. A guard of 0xfffffffb is stored as fb ff ff ff, which reads as -5 when signed.
    // Nothing follows the guard, so even a jump of 1 leaves the image.
    std::string image;
    image += static_cast<char>(2);  // unit marker
    // The length is given because the text holds zero bytes, at which a plain append would stop.
    image.append("\x01\x00\x00\x00", 4);
    image += static_cast<char>(3);  // its guard jump
    for (int i = 0; i < 4; ++i)
        image += static_cast<char>((guard >> (8 * i)) & 0xff);
    return image;
}

TEST_F(CompiledScriptTest, ACompiledScriptRunsWithItsTextPieces)
{
    // Pieces and code units alternate, starting with a piece: <p>, one, |, 2, </p>. Each unit
    // becomes a code block of its own, hence two blocks for three pieces.
    const std::string image = codeImage({"echo(\"one\");", "echo(2);"});
    sScriptJob job;
    job.scriptPath = write("page.clw", compiledScript({"<p>", "|", "</p>"}, image));
    EXPECT_EQ(job.run(), rvOK);
    EXPECT_EQ(outputBody(job), "<p>one|2</p>");
    EXPECT_EQ(job.version, "9.9.9");
    EXPECT_EQ(job.codeBlocks.size(), 2u);
}

TEST_F(CompiledScriptTest, BadOrHostileFilesAreRefusedAtOnce)
{
    const std::string image = codeImage({"echo(1);"});
    const std::string good = compiledScript({"a", "b"}, image);
    // After these four lines come the piece count, one size for each piece, the code size, the
    // number of unit names, the name lines and a blank line. In the cases with one piece, "1",
    // "1", the image size and "0" describe the body "a" followed by the image.
    const std::string head = "wlwCompiledScript\nv\nx\nx\n";
    struct Case {
        const char* what;
        std::string file;
    };
    // Each case breaks one rule of the header or image. The size must fit exactly, so one byte
    // more or less is refused, and sums must not be trusted to 32 bits: 4294967295 + 2 + 1 is
    // 4294967298, which would wrap to 2.
    const Case cases[] = {
        {"marker and a blank", "wlwCompiledScript \nv\nx\nx\n0\n0\n0\n\n"},
        {"too few lines", "wlwCompiledScript\nv\nx\n\n"},
        {"sizes one byte short", head + "1\n1\n" + std::to_string(image.size() - 1) + "\n0\n\na" + image},
        {"sizes one byte long", head + "1\n1\n" + std::to_string(image.size() + 1) + "\n0\n\na" + image},
        {"negative piece count", head + "-1\n0\n0\n\n"},
        {"negative piece size", head + "1\n-1\n0\n0\n\n"},
        {"huge piece count", head + "2000000000\n1\n1\n0\n\nab"},
        {"sizes that wrap 2^32", head + "2\n4294967295\n2\n1\n0\n\nabc"},
        {"sizes that wrap 2^31", head + "2\n2147483647\n2147483647\n2\n0\n\nabc"},
        {"unit name without TAB", head + "0\n0\n1\n3\n\n"},
        {"missing unit-name lines", head + "0\n0\n5\n1\tx\n\n"},
        {"a line too many", head + "0\n0\n0\nextra\n\n"},
        {"negative guard jump", compiledScript({}, imageWithGuard(0xfffffffbu), "")},
        {"huge guard jump", compiledScript({}, imageWithGuard(0x7fffffffu), "")},
        {"guard past the end", compiledScript({}, imageWithGuard(1), "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sScriptJob job;
        job.scriptPath = write("bad.clw", c.file);
        // Starts as false to show that load sets it: even a broken file counts as compiled once
        // its marker is seen, so it is never run as source.
        bool isCompiled = false;
        EXPECT_EQ(job.load(isCompiled), rvInvalidInput);
        EXPECT_TRUE(isCompiled);
        EXPECT_EQ(job.status, jsCompileError);
        EXPECT_EQ(job.errorMessage, "Invalid compiled script");
        EXPECT_NE(std::string(job.output.view()).find("</HEAD>\n<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK="
                                                      "\"#800080\" VLINK=\"#800080\" ALINK=\"#FF0000\">\n"
                                                      "Invalid compiled script\n</BODY>\n</HTML>"),
                  std::string::npos);
    }
    // An intact file made from the same kind of image must still run, which shows that the
    // refusals above come from the damage.
    sScriptJob job;
    job.scriptPath = write("good.clw", good);
    EXPECT_EQ(job.run(), rvOK);
    EXPECT_EQ(outputBody(job), "a1b");
}

TEST_F(CompiledScriptTest, HeaderLinesEndInCrLfOrCrAndTheShortMarkerIsSource)
{
    const std::string image = codeImage({"echo(5);"});
    std::string lf = compiledScript({"<", ">"}, image);
    std::string crlf;
    std::string cr;
    // Only the header, up to and including its blank line, gets other line ends. The body must
    // stay byte for byte as it is, because the header's sizes count its bytes and the image may
    // contain newline values.
    const std::size_t headerEnd = lf.find("\n\n") + 2;
    for (std::size_t i = 0; i < headerEnd; ++i) {
        crlf += lf[i] == '\n' ? std::string("\r\n") : std::string(1, lf[i]);
        cr += lf[i] == '\n' ? '\r' : lf[i];
    }
    crlf += lf.substr(headerEnd);
    cr += lf.substr(headerEnd);
    for (const std::string& file : {crlf, cr}) {
        sScriptJob job;
        job.scriptPath = write("ends.clw", file);
        EXPECT_EQ(job.run(), rvOK);
        EXPECT_EQ(outputBody(job), "<5>");
    }
    sScriptJob source;
    // One letter short of the marker, so the file is plain source text without code, and load
    // reports it as empty.
    source.scriptPath = write("short.clw", "wlwCompiledScrip");
    bool isCompiled = true;
    EXPECT_EQ(source.load(isCompiled), rvEmpty);
    EXPECT_FALSE(isCompiled);
}

TEST_F(CompiledScriptTest, TheTwinIsChosenUnlessItIsOlder)
{
    const std::string twinFile = compiledScript({"twin ", ""}, codeImage({"echo(1);"}));
    const std::string page = write("index.wlw", "source <?lwl echo(1); ?>");
    const std::string twin = write("index.clw", twinFile);
    std::string resolved;
    std::uint32_t size = 0;

    age(twin, 0);
    std::filesystem::last_write_time(twin, std::filesystem::last_write_time(page));
    EXPECT_EQ(resolveScriptFile(page, resolved, size), pathFile);
    EXPECT_EQ(resolved, twin);
    // The size must be that of the file chosen, not of the page asked for.
    EXPECT_EQ(size, twinFile.size());
    // Within the same second still counts as the same time.
    std::filesystem::last_write_time(page, std::filesystem::last_write_time(twin) + std::chrono::milliseconds(1));
    // The time is read back because the file system may round it, and the added millisecond may
    // also cross into the next second. The check therefore runs only if both times still fall in
    // the same second.
    const auto pageTime = std::filesystem::last_write_time(page);
    if (std::chrono::duration_cast<std::chrono::seconds>(pageTime.time_since_epoch()) ==
        std::chrono::duration_cast<std::chrono::seconds>(std::filesystem::last_write_time(twin).time_since_epoch())) {
        EXPECT_EQ(resolveScriptFile(page, resolved, size), pathFile);
        EXPECT_EQ(resolved, twin);
    }
    // The job is given the page's path, yet runs the twin, so the choice is made inside the run as
    // well.
    sScriptJob chosen;
    chosen.scriptPath = page;
    EXPECT_EQ(chosen.run(), rvOK);
    EXPECT_EQ(outputBody(chosen), "twin 1");

    // The page is now newer than its twin, so the stale twin is passed over and the source runs.
    age(page, 5);
    EXPECT_EQ(resolveScriptFile(page, resolved, size), pathFile);
    EXPECT_EQ(resolved, page);
    sScriptJob ignored;
    ignored.scriptPath = page;
    EXPECT_EQ(ignored.run(), rvOK);
    EXPECT_EQ(outputBody(ignored), "source 1");

    // Extensions compare without case; the twin's is "clw" in lower case.
    const std::string upper = write("UP.WLW", "x");
    const std::string upperTwin = write("UP.clw", twinFile);
    age(upperTwin, 5);
    EXPECT_EQ(resolveScriptFile(upper, resolved, size), pathFile);
    EXPECT_EQ(resolved, upperTwin);
    // A twin without its source is used; a request for the twin reads it.
    EXPECT_EQ(resolveScriptFile((folder / "gone.wlw").string(), resolved, size), pathMissing);
    write("alone.clw", twinFile);
    EXPECT_EQ(resolveScriptFile((folder / "alone.wlw").string(), resolved, size), pathFile);
    EXPECT_EQ(resolved, (folder / "alone.clw").string());
    EXPECT_EQ(resolveScriptFile(twin, resolved, size), pathFile);
    EXPECT_EQ(resolved, twin);
    EXPECT_EQ(resolveScriptFile("", resolved, size), pathMissing);
}

}  // namespace
