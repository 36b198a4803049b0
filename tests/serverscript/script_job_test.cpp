/*
 * Follows a script job from page source to finished output. Loading splits the page into text
 * pieces and code blocks, and running puts each block's output between the pieces, below a head
 * that ends with an empty line. Failures show in three places that are checked separately: the
 * return value, the job's status and the page it delivers. Jobs are run whole with run, or with
 * load followed by repeated calls of step.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/serverscript/script_file_fixture.h"

namespace {

class ScriptJobTest : public ScriptFileTest {
protected:
    // Stores the content in the test's folder and runs the job on it. The job belongs to the
    // caller, who can look at its status and output afterwards.
    ereturnvalue runPage(sScriptJob& job, const std::string& content, const std::string& name = "page.wlw")
    {
        job.scriptPath = write(name, content);
        return job.run();
    }
};

TEST_F(ScriptJobTest, PagesSplitIntoPiecesAndBlocks)
{
    struct Case {
        const char* page;
        std::vector<std::string> pieces;
        std::vector<std::string> codes;
        std::vector<int> lines;
        ereturnvalue result;
    };
    const Case cases[] = {
        {"a<?lwl echo(1); ?>b", {"a", "b"}, {" echo(1); "}, {1}, rvOK},
        {"a<?LWL x ?>b", {"a", "b"}, {" x "}, {1}, rvOK},
        {"p<?lwl 1 ?>q<?lwl 2 ?>r", {"p", "q", "r"}, {" 1 ", " 2 "}, {1, 1}, rvOK},
        // An open tag that ends the page is text.
        {"x<?lwl", {"x<?lwl"}, {}, {}, rvEmpty},
        // No close tag: the code runs to the end, the last piece is empty.
        {"x<?lwl echo(1);", {"x", ""}, {" echo(1);"}, {1}, rvOK},
        {"z<?lwl 1 ?>", {"z", ""}, {" 1 "}, {1}, rvOK},
        // Lines count line feeds only.
        {"a\r\nb\r\n<?lwl 1 ?>\n<?lwl 2 ?>", {"a\r\nb\r\n", "\n", ""}, {" 1 ", " 2 "}, {3, 4}, rvOK},
        // The first close tag ends the block, also inside a string.
        {"<?lwl echo(\"?>\"); ?>", {"", "\"); ?>"}, {" echo(\""}, {1}, rvOK},
        {"no code here", {"no code here"}, {}, {}, rvEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        sScriptJob job;
        // Filling the source directly tests the split alone, without a file or the checks of load.
        job.source.appendString(c.page);
        EXPECT_EQ(job.splitSource(), c.result);
        // The sizes are asserted so that the loops below cannot index past the end.
        ASSERT_EQ(job.textPieces.size(), c.pieces.size());
        for (std::size_t k = 0; k < c.pieces.size(); ++k)
            EXPECT_EQ(job.textPieces[k]->view(), c.pieces[k]);
        ASSERT_EQ(job.codeBlocks.size(), c.codes.size());
        for (std::size_t k = 0; k < c.codes.size(); ++k) {
            EXPECT_EQ(job.codeBlocks[k]->code.view(), c.codes[k]);
            EXPECT_EQ(job.codeBlocks[k]->line, c.lines[k]);
        }
        // The split uses up the source, also when it finds no code.
        EXPECT_EQ(job.source.size(), 0);
    }
}

TEST_F(ScriptJobTest, RunComposesHeadAndBodyAroundTheBlocks)
{
    sScriptJob job;
    EXPECT_EQ(runPage(job, "A<?lwl echo(\"hi\"); ?>B<?lwl echo(1 + 2); ?>C"), rvOK);
    EXPECT_EQ(job.status, jsComplete);
    // Pieces A, B and C enclose the outputs "hi" and 1 + 2 = 3, which gives AhiB3C below the head.
    EXPECT_EQ(std::string(job.output.view()), "Content-type: text/html\n\nAhiB3C");
    EXPECT_EQ(job.errorText(), "");
}

TEST_F(ScriptJobTest, CompileErrorInTheSecondOfThreeBlocksShowsInPlace)
{
    sScriptJob job;
    // One bad block keeps the whole page from running: the 1 and the 3 of the good blocks are
    // missing, while all four text pieces and the error message are delivered.
    EXPECT_EQ(runPage(job, "x<?lwl echo(1); ?>y<?lwl echo(; ?>z<?lwl echo(3); ?>w"), rvReject);
    EXPECT_EQ(job.status, jsCompileError);
    const std::string body = outputBody(job);
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(body.rfind("xy<b>Compilation error</b>", 0), 0u) << body;
    EXPECT_NE(body.find("page.wlw</b> on line <b>1</b><br>\nzw"), std::string::npos) << body;
    EXPECT_EQ(std::string(job.output.view()).rfind("Content-type: text/html\n\n", 0), 0u);
}

TEST_F(ScriptJobTest, RuntimeErrorOfAPageStandsInTheLastBlock)
{
    sScriptJob job;
    // The page ends with rvOK although the script failed; only the status tells. The "a" already
    // echoed by the first block is dropped, and the error text takes the place of the last block:
    // r, s, error, t.
    EXPECT_EQ(runPage(job, "r<?lwl echo(\"a\"); ?>s<?lwl echo(lineno(1)); echo(\"never\"); ?>t"), rvOK);
    EXPECT_EQ(job.status, jsRuntimeError);
    EXPECT_FALSE(job.errorText().empty());
    const std::string body = outputBody(job);
    EXPECT_EQ(body, "rs" + job.errorText() + "t");
}

TEST_F(ScriptJobTest, LoadFailuresGiveTheirResultsAndPages)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        bool exists;
        std::string content;
        ereturnvalue result;
        escriptjobstatus status;
        const char* message;  // the error message, before the path; nullptr: unchanged
        bool hasOutput;
        const char* body;
    };
    // A page of plain text is still delivered with its head, although load answers rvEmpty and
    // there is nothing to run.
    const Case cases[] = {
        {"missing.wlw", false, "", rvNotFound, jsLoadError, "Script not found: ", false, ""},
        {"empty.wlw", true, "", rvEmpty, jsLoadError, "Empty script: ", true, ""},
        {"plain.wlw", true, "just text", rvEmpty, jsCompileError, nullptr, true, "just text"},
        // One NUL at the end is dropped; nothing is left to split.
        {"nul.wlw", true, "\0"s, rvNotFound, jsCompileError, "Empty Script: ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptJob job;
        const std::string path = (folder / c.name).string();
        if (c.exists)
            write(c.name, c.content);
        job.scriptPath = path;
        // Starting from true shows that load writes the flag on its failure paths too.
        bool isCompiled = true;
        EXPECT_EQ(job.load(isCompiled), c.result);
        EXPECT_FALSE(isCompiled);
        EXPECT_EQ(job.status, c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(job.errorMessage, c.message + path);
        } else {
            // No message was set on this path, so the job still has the one it began with.
            EXPECT_EQ(job.errorMessage, "Script Error");
        }
        if (c.hasOutput) {
            EXPECT_EQ(std::string(job.output.view()), std::string("Content-type: text/html\n\n") + c.body);
        } else {
            EXPECT_EQ(job.output.size(), 0);
        }
    }
}

TEST_F(ScriptJobTest, CgiModeTakesThePathFromPathTranslated)
{
    const std::string page = write("cgi.wlw", "<?lwl echo(\"cgi\"); ?>");
    sScriptJob job;
    job.cgiMode = true;
    // This path names no script of the test. The page can run only if CGI mode takes
    // PATH_TRANSLATED instead.
    job.scriptPath = "/elsewhere.wlw";
    sXPEnvironment environment;
    environment.set("PATH_TRANSLATED", page);
    job.setEnvironment(environment);
    EXPECT_EQ(job.run(), rvOK);
    EXPECT_EQ(outputBody(job), "cgi");

    sScriptJob without;
    without.cgiMode = true;
    EXPECT_EQ(without.run(), rvNotFound);
    EXPECT_EQ(without.errorMessage, "Script not specified");
}

TEST_F(ScriptJobTest, LoadAndStepRefuseTheWrongStatus)
{
    sScriptJob job;
    // Nothing is loaded yet, so there is nothing to step. In the same way, a second load of a
    // loaded job is refused below.
    EXPECT_EQ(job.step(1000), rvPrograming);
    job.scriptPath = write("bg.wlw", "<?lwl echo(1); ?>");
    bool isCompiled = false;
    EXPECT_EQ(job.load(isCompiled), rvOK);
    EXPECT_EQ(job.status, jsLoaded);
    EXPECT_EQ(job.load(isCompiled), rvPrograming);
    // A script that ends in its first slice goes from loaded to complete at once.
    EXPECT_EQ(job.step(1000), rvOK);
    EXPECT_EQ(job.status, jsComplete);
    EXPECT_EQ(outputBody(job), "1");
    // Stepping a completed job is allowed and answers rvOK again.
    EXPECT_EQ(job.step(1000), rvOK);
}

TEST_F(ScriptJobTest, ALongScriptStepsSliceBySlice)
{
    sScriptJob job;
    job.scriptPath = write("loop.wlw", "<?lwl $i = 0; while ($i < 5000) { $i++; } echo($i); ?>");
    bool isCompiled = false;
    ASSERT_EQ(job.load(isCompiled), rvOK);
    int slices = 0;
    // The limit of 10000 ends the loop if the script never finishes. The step that completes the
    // job is not counted, and more than 10 others show that the work really was divided.
    while (job.step(100) == rvIncomplete && slices < 10000)
        ++slices;
    EXPECT_GT(slices, 10);
    EXPECT_EQ(job.status, jsComplete);
    EXPECT_EQ(outputBody(job), "5000");
}

TEST(ScriptJobNames, StatusNamesAndModes)
{
    // The index is the numeric status, so the order here must follow the values of the status
    // enumeration.
    const char* names[] = {"Created",  "Loaded",       "Running", "Waiting", "LoadError",
                           "CompileError", "Complete", "RuntimeError", "Killed", "Error"};
    for (int status = 0; status < 10; ++status) {
        std::string text;
        sScriptJob::statusName(status, text);
        EXPECT_EQ(text, names[status]);
    }
    std::string text;
    // A number outside the range gets the same name as status 9.
    sScriptJob::statusName(-1, text);
    EXPECT_EQ(text, "Error");
    // The constructor throws the return value itself for a mode it does not know.
    EXPECT_THROW(sScriptJob(2), ereturnvalue);
    sScriptJob first;
    sScriptJob second;
    // Ids grow in the order in which jobs are constructed.
    EXPECT_GT(second.id, first.id);
    EXPECT_EQ(first.openTag, "<?lwl");
    EXPECT_EQ(first.closeTag, "?>");
}

}  // namespace
