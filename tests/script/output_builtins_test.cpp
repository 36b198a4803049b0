/*
 * Runs the output, log, line, path and yield builtins at two levels. The OutputBuiltins tests
 * mostly assemble instructions by hand: arguments are pushed left to right, the builtin is called
 * with its id and argument count, and its value goes into a numbered global that is checked after
 * the run. The OutputScripts tests compile source text and run it through the engine, so they also
 * cover the way from names and calls to the same builtins. In both, a run must succeed before its
 * page text, globals or log lines mean anything.
 */
#include "script/core_builtins.h"
#include "script/script_program.h"
#include "tests/script/script_run_fixture.h"

namespace {

// The ids are handed as they stand to callBuiltin, or to callCoreBuiltin in the test that needs no
// image, always together with the number of arguments.
enum : std::int32_t {
    kEcho = -4097,
    kPrint = -4098,
    kEchoHtml = -4099,
    kEchoDebug = -4100,
    kLineNo = -4145,
    kScriptPath = -4146,
    kYield = -4177,
    kGetScriptPath = -4880,
};

constexpr std::string_view kPlace = ", on line 1 of main.wlw";

}  // namespace

class OutputBuiltins : public ImageRunTest {};

TEST_F(OutputBuiltins, EchoAppendsTextFormsAndCountsEveryArgument)
{
    // echo(1, <null>, "x"), print(2.5, "<b>"), echohtml("<b>", 7, <null>), each count stored.
    ASSERT_EQ(run(unitWith([](TestImage& i) {
                  // No instruction here stores global 9, so loading it supplies the null argument.
                  i.opInt(41, 1).opLoadGlobal(9).opString(43, "x");
                  callBuiltin(i, kEcho, 3);
                  i.opInt(35, 1);
                  i.opDouble(44, 2.5).opString(43, "<b>");
                  callBuiltin(i, kPrint, 2);
                  i.opInt(35, 2);
                  i.opString(43, "<b>&\"").opInt(41, 7).opLoadGlobal(9);
                  callBuiltin(i, kEchoHtml, 3);
                  i.opInt(35, 3);
              })),
              rvOK)
        << error();
    // The echo gives "1", nothing and "x". The print gives 2.5 with six decimals and leaves "<b>"
    // raw. Only echohtml turns its text into entities, and its 7 follows unchanged.
    EXPECT_EQ(output(), "1x2.500000<b>&lt;b&gt;&amp;&quot;7");
    EXPECT_EQ(global(1).asInt(), 3) << "the null argument counts, though it writes nothing";
    EXPECT_EQ(global(2).asInt(), 2);
    EXPECT_EQ(global(3).asInt(), 3);
}

TEST_F(OutputBuiltins, CountErrorsNameTheBuiltin)
{
    struct Case {
        std::int32_t id;
        std::int32_t count;
        std::string message;
    };
    // The first three take one or more arguments, so their message speaks of a minimum and only 0
    // can fail. The others take an exact count, which is why echodebug fails both with 0 and with
    // 2.
    const Case cases[] = {
        {kEcho, 0, "Invalid call to echo. Expecting a minimum of 1 arguments, 0 were provided"},
        {kPrint, 0, "Invalid call to print. Expecting a minimum of 1 arguments, 0 were provided"},
        {kEchoHtml, 0, "Invalid call to echohtml. Expecting a minimum of 1 arguments, 0 were provided"},
        {kEchoDebug, 2, "Invalid call to echodebug. Expecting 1 arguments, 2 were provided"},
        {kEchoDebug, 0, "Invalid call to echodebug. Expecting 1 arguments, 0 were provided"},
        {kLineNo, 1, "Invalid call to lineno. Expecting 0 arguments, 1 were provided"},
        {kScriptPath, 1, "Invalid call to scriptpath. Expecting 0 arguments, 1 were provided"},
        {kGetScriptPath, 2, "Invalid call to getscriptpath. Expecting 0 arguments, 2 were provided"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(unitWith([&](TestImage& i) {
                      // This echo succeeds first, so that the page holds text which the later
                      // failure has to replace.
                      i.opString(43, "before");
                      callBuiltin(i, kEcho, 1);
                      // A count of 0 pushes nothing, and a count of 2 pushes 0 and 1, so what was
                      // pushed always agrees with the count given to the call.
                      for (std::int32_t n = 0; n < c.count; ++n)
                          i.opInt(41, n);
                      callBuiltin(i, c.id, c.count);
                  })),
                  rvRuntimeError);
        EXPECT_EQ(error(), "Runtime Error: " + c.message + std::string(kPlace));
        EXPECT_EQ(output(), error()) << "a failed run shows the failure, not what was echoed";
    }
}

TEST_F(OutputBuiltins, WithoutAnOutputBufferNothingIsWritten)
{
    // The program is attached without loading an image or adding a unit output, so there is no
    // buffer to write to. The builtin is called directly, since a normal run would bring its own
    // output.
    sScriptProgram program;
    sScriptInterpreter interpreter;
    interpreter.attachProgram(&program);
    sScriptArray arguments;
    // Arguments are numbered from 1, so this is the first and only one.
    arguments.at(1).setText("x");
    for (std::int32_t id : {kEcho, kPrint, kEchoHtml}) {
        sScriptValue result;
        try {
            callCoreBuiltin(interpreter, id, arguments, 1, result);
            // Reached only when the call returns instead of throwing. The message expected below
            // ends without a line and file, unlike those of the image runs.
            ADD_FAILURE() << id;
        } catch (ereturnvalue code) {
            EXPECT_EQ(code, rvRuntimeError);
            EXPECT_EQ(interpreter.errorText,
                      "Runtime Error: Invalid call to " + std::string(findCoreBuiltin(id)->name) +
                          ". invalid output buffer");
        }
        // The result must still be null after the throw, so a failed call leaves no count behind.
        EXPECT_TRUE(result.isNull());
    }
}

TEST_F(OutputBuiltins, LineAndPathsTellWhereTheScriptStands)
{
    // lineno before any line record, then on line 12; scriptpath and lineno in
    // code of an included file (file 2); getscriptpath.
    // Each step: an optional line record (file, line), then the builtin, its value stored in the next global.
    struct Step {
        std::int32_t file;
        std::int32_t line;
        std::int32_t id;
    };
    // File 0 stands for "no line record". The first two steps therefore run before any record and
    // give -1 and an empty path. The fourth runs under file 2 and gives lib.inc, and the last is
    // under file 1 again and must give page.wlw, which shows that scriptpath follows the latest
    // record.
    const Step steps[] = {{0, 0, kLineNo},      {0, 0, kScriptPath}, {1, 12, kLineNo},
                          {2, 4, kScriptPath}, {0, 0, kGetScriptPath}, {1, 13, kScriptPath}};
    TestImage image;
    image.unit(1);
    std::int32_t slot = 0;
    for (const Step& step : steps) {
        if (step.file)
            image.line(step.file, step.line);
        callBuiltin(image, step.id, 0);
        image.opInt(35, ++slot);
    }
    image.endUnit();
    // The file numbers in the line records find their names through this map.
    load(image, {{1, "/site/page.wlw"}, {2, "/site/lib.inc"}});
    EXPECT_EQ(engine->run(), rvOK) << error();
    EXPECT_EQ(global(1).asInt(), -1);
    EXPECT_EQ(global(2).textForm(), "");
    EXPECT_EQ(global(3).asInt(), 12);
    EXPECT_EQ(global(4).textForm(), "/site/lib.inc");
    EXPECT_EQ(global(5).textForm(), "") << "no script path was set";
    EXPECT_EQ(global(6).textForm(), "/site/page.wlw");

    load(image, {{1, "/site/page.wlw"}, {2, "/site/lib.inc"}});
    // The script path is set after loading and before running. It changes getscriptpath only:
    // scriptpath in global 4 still comes from the line record.
    engine->setScriptPath("/site/page.wlw");
    EXPECT_EQ(engine->run(), rvOK) << error();
    EXPECT_EQ(global(4).textForm(), "/site/lib.inc");
    EXPECT_EQ(global(5).textForm(), "/site/page.wlw");
}

TEST_F(OutputBuiltins, YieldEndsARunToTheEndAndASliceOtherwise)
{
    // One image serves both ways of running. Yield takes two arguments here, which have no effect,
    // and its value is stored by the instruction after it, so global 1 is written only if the run
    // goes on.
    TestImage image = unitWith([](TestImage& i) {
        i.opString(43, "before ");
        callBuiltin(i, kEcho, 1);
        i.opInt(41, 1).opString(43, "ignored");
        callBuiltin(i, kYield, 2);
        i.opInt(35, 1);
        i.opString(43, "after");
        callBuiltin(i, kEcho, 1);
    });
    EXPECT_EQ(run(image), rvOK) << error();
    EXPECT_EQ(output(), "before ") << "nothing after yield runs in a run to the end";

    load(image);
    // The budget of 1000 is far more than these few instructions need, so it is the yield that
    // ends the first slice. The second call goes on behind it and adds "after" to the page already
    // begun.
    EXPECT_EQ(engine->resume(1000), rvIncomplete);
    EXPECT_EQ(engine->runState, 1);
    EXPECT_EQ(engine->resume(1000), rvOK) << error();
    EXPECT_EQ(output(), "before after");
    EXPECT_TRUE(global(1).isNull()) << "yield's value is null";
}

TEST_F(OutputBuiltins, EchoDebugWritesOneEscapedLogLine)
{
    // The capture has to exist before the run, or the lines would be written unseen.
    LogCapture log;
    ASSERT_EQ(run(unitWith([](TestImage& i) {
                  // A raw carriage return and newline would let the script begin a log line of its
                  // own. They come out as visible escapes, and the byte 1 as \x01, so one call
                  // stays one line.
                  i.opString(43, "a\r\nforged\x01");
                  callBuiltin(i, kEchoDebug, 1);
                  i.opInt(35, 1);
                  i.opInt(41, 42);
                  callBuiltin(i, kEchoDebug, 1);
              })),
              rvOK)
        << error();
    EXPECT_TRUE(global(1).isNull());
    EXPECT_EQ(output(), "") << "echodebug writes nothing to the page";
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a\\r\\nforged\\x01 {DEBUG} ");
    EXPECT_EQ(lines[1], "42 {DEBUG} ");
}

class OutputScripts : public ScriptRunTest {};

TEST_F(OutputScripts, ScriptsWriteTheirOutputThroughTheEngine)
{
    struct Case {
        std::string source;
        std::string page;
    };
    // An unset variable writes nothing, and an array of three elements writes 3. The count
    // returned by echo is an ordinary value that print can use. In a text between bars the
    // backslash and the n stay two characters.
    const Case cases[] = {
        {"echo(1, $unset, \"x\");", "1x"},
        {"$a[0] = 1; $a[1] = 2; $a[2] = 3; echo($a);", "3"},
        {"$n = echo(\"ab\", 2.5); print(\"|\", $n);", "ab2.500000|2"},
        {"echohtml(\"a<b\"); echo(\"|a<b\");", "a&lt;b|a<b"},
        {"echo(|raw \\n|);", "raw \\n"},
    };
    for (const Case& c : cases) {
        ScriptOutcome outcome = runScript(c.source);
        ASSERT_EQ(outcome.compiled, rvOK) << c.source << "\n" << outcome.compileError;
        EXPECT_EQ(outcome.result, rvOK) << outcome.error;
        EXPECT_EQ(outcome.page(), c.page) << c.source;
    }
}

TEST_F(OutputScripts, YieldEndsAWebRequestScriptAndKeepsItsPage)
{
    // Each unit has its own page. The yield in the second drops "c" and also keeps the third unit
    // from running, so its page stays empty while the result is still rvOK.
    ScriptOutcome outcome = runUnits({"echo(\"a\");", "echo(\"b\"); yield(); echo(\"c\");", "echo(\"d\");"});
    ASSERT_EQ(outcome.compiled, rvOK) << outcome.compileError;
    EXPECT_EQ(outcome.result, rvOK) << outcome.error;
    EXPECT_EQ(outcome.outputs, (std::vector<std::string>{"a", "b", ""}));
}

TEST_F(OutputScripts, LinesAndPathsOfTheMainScriptAndAnIncludedFile)
{
    TempFolder folder;
    folder.writeFile("lib.inc", "\n$inc = scriptpath() . \"@\" . lineno();\n");
    std::string main = folder / "page.wlw";
    std::string source = std::string(11, '\n') + "$main = lineno();\n#include \"lib.inc\"\n" +
                         "echo($main, \"|\", $inc, \"|\", scriptpath(), \"|\", getscriptpath());";
    ScriptOutcome outcome = runUnits({source}, main);
    ASSERT_EQ(outcome.compiled, rvOK) << outcome.compileError;
    EXPECT_EQ(outcome.result, rvOK) << outcome.error;
    EXPECT_EQ(outcome.page(), "12|" + folder / "lib.inc" + "@2|" + main + "|" + main);
}

TEST_F(OutputScripts, ACountErrorNamesTheLabelTheLineAndTheFile)
{
    ScriptOutcome outcome = runUnits({"echo(\"kept?\");", "\n\necho();"});
    ASSERT_EQ(outcome.compiled, rvOK) << outcome.compileError;
    EXPECT_EQ(outcome.result, rvRuntimeError);
    EXPECT_EQ(outcome.error, "Runtime Error: Invalid call to echo. Expecting a minimum of 1 arguments, 0 were "
                             "provided, on line 3 of " + std::string(kScriptPath));
    // The first unit had already written "kept?", yet its page ends up empty. The message stands
    // in the page of the unit that failed.
    EXPECT_EQ(outcome.outputs, (std::vector<std::string>{"", outcome.error}));
}
