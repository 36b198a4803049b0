/*
 * Takes the engine through its sequence: units are added, compiled, run whole or in slices, and
 * their outputs taken by id. The plain tests replace the compile step, either with a function that
 * reports chosen errors or with a ready image as the program; those on EngineScripts compile real
 * sources. An image does not look at the added sources, so the ids passed to addSource have to
 * match the blocks that echoUnits writes. Taking an output empties it, so each can be read once
 * per run.
 */
#include "script/script_engine.h"

#include "tests/script/script_run_fixture.h"

namespace {

constexpr std::int32_t kEcho = -4097;

// Unit blocks 1 to n; unit k echoes "u<k>", and unit failAt (when given) calls
// an unknown builtin after its echo.
std::string echoUnits(int n, int failAt = 0)
{
    TestImage image;
    for (int k = 1; k <= n; ++k) {
        image.unit(k).line(1, k);
        image.opString(43, "u" + std::to_string(k)).opInt(41, 1).opInt(5, kEcho).op(32);
        if (k == failAt)
            image.opInt(41, 0).opInt(5, -2);
        image.endUnit();
    }
    return image.text();
}

// A compile that fails in the units whose ids are keys, with (text, line, place).
struct UnitError {
    std::string text;
    std::int32_t line;
    std::string place;
};
TestCompile failingCompile(std::map<std::int32_t, UnitError> errors)
{
    // The map is copied into the function because the engine calls it after failingCompile has
    // returned. A unit that is not in the map keeps the error slots as passed in, but the result
    // is 15 in any case.
    return [errors](sScriptProgram&, const TestCompileInput& input, TestCompileErrors& out) {
        for (std::size_t i = 0; i < input.ids.size(); ++i) {
            auto found = errors.find(input.ids[i]);
            if (found == errors.end())
                continue;
            out.texts[i].appendString(found->second.text);
            out.lines[i] = found->second.line;
            out.places[i] = found->second.place;
        }
        return static_cast<ereturnvalue>(15);
    };
}

}  // namespace

TEST(ScriptEngine, CompileHandsTheUnitsOverAsParallelLists)
{
    std::vector<std::string> seen;
    // The lambda can name engine inside its own initialiser since it holds a reference and runs
    // only when compile is called.
    TestScriptEngine engine([&](sScriptProgram& program, const TestCompileInput& input, TestCompileErrors& errors) {
        EXPECT_EQ(&program, &engine.program);
        EXPECT_EQ(errors.texts.size(), input.ids.size());
        EXPECT_EQ(errors.lines.size(), input.ids.size());
        EXPECT_EQ(errors.places.size(), input.ids.size());
        for (std::size_t i = 0; i < input.ids.size(); ++i) {
            EXPECT_EQ(errors.texts[i].size(), 0);
            EXPECT_EQ(errors.lines[i], 0);
            EXPECT_EQ(errors.places[i], "");
            seen.push_back(std::to_string(input.ids[i]) + "@" + std::to_string(input.lineOffsets[i]) + ":" +
                           std::to_string(input.runFlags[i]) + ":" + std::string(input.sources[i].view()));
        }
        return rvNotFound;
    });
    EXPECT_EQ(engine.compile(), rvNotFound) << "no units: the compile's result as it is";
    EXPECT_TRUE(seen.empty());
    engine.addSource("echo(1);", 3, 7);
    sXPByteBuffer skipped;
    skipped.appendString("x");
    engine.addUnit(skipped, 1, 20, false);
    EXPECT_EQ(engine.compile(), rvNotFound);
    // Both entries come from the second compile, in the order of adding and not of id. The unit
    // added with false is still handed over with its source; only its flag is 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"3@7:1:echo(1);", "1@20:0:x"}));
    EXPECT_EQ(engine.compiles, 2);
}

TEST(ScriptEngine, CompileErrorsBecomeFragmentsAndLogLines)
{
    LogCapture log;
    TestScriptEngine engine(failingCompile({
        {2, {"{9} syntax error", 12, "/site/page.wlw"}},
        {3, {"{14} Unable to open include file \"a\r\nb.inc\"", 0, ""}},
        {4, {"", 5, "ignored"}},
    }));
    engine.envTable->name = "/site/from-table.wlw";
    for (std::int32_t id = 1; id <= 4; ++id)
        engine.addSource("source", id);
    EXPECT_EQ(engine.compile(), static_cast<ereturnvalue>(15));

    struct Case {
        std::int32_t id;
        ereturnvalue result;
        std::string fragment;
    };
    const Case cases[] = {
        {1, rvOK, "untouched"},
        {2, rvError, "<b>Compilation error</b>: &acute;{9} syntax error&acute; in <b>/site/page.wlw</b> on line "
                     "<b>12</b><br>\n"},
        {3, rvError, "<b>Compilation error</b>: &acute;{14} Unable to open include file \"a\r\nb.inc\"&acute; in "
                     "<b>/site/from-table.wlw</b><br>\n"},
        {4, rvOK, "untouched"},  // failed without a message: counts as compiled
        {9, rvError, "Script id not found"},
    };
    // The preset text shows two things: a unit that counts as compiled leaves out alone, and a
    // fragment replaces what was there.
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(engine.formatCompileError(c.id, out), c.result) << c.id;
        EXPECT_EQ(out, c.fragment) << c.id;
    }
    EXPECT_FALSE(engine.units->find(2)->compiledOk);
    EXPECT_TRUE(engine.units->find(4)->compiledOk);

    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Compilation Error {ERROR}  <{9} syntax error, /site/page.wlw, Line 12>");
    EXPECT_EQ(lines[1], "Compilation Error {ERROR}  <{14} Unable to open include file \"a\\r\\nb.inc\", , Line 0>");

    // The table's name is looked up when the fragment is made, since clearing it after the compile
    // still changes the result.
    engine.envTable->name.clear();
    std::string out;
    engine.formatCompileError(3, out);
    EXPECT_EQ(out, "<b>Compilation error</b>: &acute;{14} Unable to open include file \"a\r\nb.inc\"&acute; in "
                   "<b>unknown script location</b><br>\n");
}

TEST(ScriptEngine, AUnitIdAddedTwiceNamesTheLaterUnit)
{
    TestScriptEngine engine(failingCompile({{5, {"{9} syntax error", 3, "p.wlw"}}}));
    engine.addSource("first", 5);
    engine.addSource("second", 5);
    ASSERT_EQ(engine.units->units.size(), 2u);
    // Both units stay in the list, but a lookup by id reaches the second, which is why the text
    // appended to that unit's output below is what output(5) returns.
    EXPECT_EQ(engine.units->find(5), engine.units->units[1].get());
    engine.compile();
    std::string out;
    EXPECT_EQ(engine.formatCompileError(5, out), rvError);
    engine.units->units[1]->output.appendString("later");
    EXPECT_EQ(engine.output(5), "later");
    EXPECT_EQ(engine.addUnitWithId(6), rvOK);
    EXPECT_EQ(engine.units->find(6)->lineOffset, -1);
    EXPECT_EQ(engine.output(6), "");
    EXPECT_EQ(engine.output(7), "Script id not found");
}

TEST(ScriptEngine, ARunThatEndsMovesEachUnitsOutputOnce)
{
    TestScriptEngine engine(imageCompile(echoUnits(3)));
    for (std::int32_t id = 1; id <= 3; ++id)
        engine.addSource("", id);
    ASSERT_EQ(engine.compile(), rvOK);
    // Set before the run, because the run takes the table's variables over into the interpreter,
    // where X-Y is found as X_Y.
    engine.envTable->set("X-Y", "v");
    engine.setScriptPath("/site/page.wlw");
    EXPECT_EQ(engine.run(), rvOK) << engine.lastErrorText;
    EXPECT_EQ(engine.runState, 3);
    EXPECT_EQ(engine.lastErrorText, "");
    EXPECT_EQ(engine.interpreter->scriptPath, "/site/page.wlw");
    EXPECT_EQ(engine.interpreter->environment.count("X_Y"), 1u) << "the run starts with the table's variables";
    for (std::int32_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(engine.program.unitOutput(id)->size(), 0) << "the program's buffer is handed over";
        sXPByteBuffer out;
        EXPECT_EQ(engine.unitOutput(out, id), rvOK);
        EXPECT_EQ(out.view(), "u" + std::to_string(id));
        // The same buffer is passed again while it still holds the first take, so size 0 also
        // shows that unitOutput replaces the content instead of appending.
        EXPECT_EQ(engine.unitOutput(out, id), rvOK);
        EXPECT_EQ(out.size(), 0) << "a second take finds the unit's output empty";
    }
}

TEST(ScriptEngine, AFailedRunShowsItsTextInTheLastUnitOnly)
{
    for (bool sliced : {false, true}) {
        TestScriptEngine engine(imageCompile(echoUnits(3, 2)));
        for (std::int32_t id = 1; id <= 3; ++id)
            engine.addSource("", id);
        ASSERT_EQ(engine.compile(), rvOK);
        ereturnvalue result = sliced ? engine.resume(1000) : engine.run();
        EXPECT_EQ(result, rvRuntimeError);
        EXPECT_EQ(engine.runState, 3);
        EXPECT_EQ(engine.lastErrorText, "Runtime Error: unknown system function called, on line 2 of main.wlw");
        // Unit 1 had finished its echo and unit 2 had echoed before its bad call, yet both come
        // out empty. The text goes to unit 3, the last one, and not to the unit where the run
        // failed.
        EXPECT_EQ(engine.output(1), "");
        EXPECT_EQ(engine.output(2), "");
        EXPECT_EQ(engine.output(3), engine.lastErrorText);
    }
}

TEST(ScriptEngine, ResumeStartsOnceAndRunsInSlices)
{
    TestScriptEngine engine(imageCompile(echoUnits(2)));
    engine.addSource("", 1);
    engine.addSource("", 2);
    ASSERT_EQ(engine.compile(), rvOK);
    EXPECT_EQ(engine.runState, 0);
    int slices = 0;
    ereturnvalue result = rvIncomplete;
    while (result == rvIncomplete && slices < 100) {
        result = engine.resume(2);
        ++slices;
        if (result == rvIncomplete) {
            EXPECT_EQ(engine.runState, 1);
        }
    }
    EXPECT_EQ(result, rvOK) << engine.lastErrorText;
    // More than two slices means that the run was broken off and continued at least twice; u1 and
    // u2 appearing once each show that the later calls did not start over.
    EXPECT_GT(slices, 2);
    EXPECT_EQ(engine.runState, 3);
    EXPECT_EQ(engine.output(1), "u1");
    EXPECT_EQ(engine.output(2), "u2");
}

TEST(ScriptEngine, HeaderTextEndsTheHeadOnlyWhenThereIsOne)
{
    TestScriptEngine engine(imageCompile(echoUnits(1)));
    engine.addSource("", 1);
    ASSERT_EQ(engine.compile(), rvOK);
    ASSERT_EQ(engine.run(), rvOK);
    sXPByteBuffer head;
    EXPECT_EQ(engine.headerText(head), rvOK);
    EXPECT_EQ(head.view(), "Content-type: text/html\n\n");

    engine.program.clearHeaders();
    sXPByteBuffer empty;
    engine.headerText(empty);
    EXPECT_EQ(empty.size(), 0) << "not even the line feed";
    sXPByteBuffer given;
    given.appendString("Status: 200");
    // Text already in the buffer counts as a head even though the program's headers are gone, so
    // it gets the closing line feed.
    engine.headerText(given);
    EXPECT_EQ(given.view(), "Status: 200\n");
}

TEST(ScriptEngine, ResetEmptiesTheTableAndTheProgramButKeepsTheUnits)
{
    TestScriptEngine engine(imageCompile(echoUnits(1)));
    engine.addSource("", 1);
    ASSERT_EQ(engine.compile(), rvOK);
    // Set after the compile, on an id the image does not have, to tell the unit names, which a
    // reset keeps, from the code, which it drops.
    engine.program.setUnitName(4, "kept.inc");
    engine.envTable->name = "/p.wlw";
    engine.envTable->set("A", "1");
    EXPECT_TRUE(engine.envTable->contains("A"));
    engine.reset();
    EXPECT_EQ(engine.envTable->name, "");
    EXPECT_FALSE(engine.envTable->contains("A"));
    EXPECT_EQ(engine.program.code().size(), 0);
    EXPECT_EQ(engine.program.unitNames().count(4), 1u);
    EXPECT_EQ(engine.units->units.size(), 1u);
}

class EngineScripts : public ScriptRunTest {};

TEST_F(EngineScripts, CompileErrorsOfRealSourcesBecomeTheirFragments)
{
    struct Case {
        std::vector<std::string> units;
        std::string fragment;
    };
    const Case cases[] = {
        {{"echo(1);", "\n\n\n\n\n\n\n\n\n\n\necho(2 +);", "echo(3);"},
         "<b>Compilation error</b>: &acute;parse error&acute; in <b>/site/page.wlw</b> on line <b>12</b><br>\n"},
        {{"while (1) { function f() { break; } }"},
         "<b>Compilation error</b>: &acute;{7} misplaced break&acute; in <b>/site/page.wlw</b> on line "
         "<b>1</b><br>\n"},
        {{"nothere(1);"}, "<b>Compilation error</b>: &acute;{1003} undefined function \"nothere\"&acute; in "
                          "<b>/site/page.wlw</b> on line <b>1</b><br>\n"},
    };
    for (const Case& c : cases) {
        ScriptOutcome outcome = runUnits(c.units);
        EXPECT_EQ(outcome.compiled, static_cast<ereturnvalue>(15));
        EXPECT_EQ(outcome.compileError, c.fragment) << c.units.back();
    }
}

TEST_F(EngineScripts, TheEnvironmentTableReachesTheScript)
{
    // envvar is not built yet; what the interpreter holds after the run shows the table's effect.
    ScriptOutcome outcome = runUnits({"echo(1);"}, kScriptPath, {{"HTTP_X-Y", "v"}, {"REMOTE_ADDR", "1"}});
    ASSERT_EQ(outcome.result, rvOK) << outcome.error;
    std::string value;
    // The variable set as HTTP_X-Y is asked for with an underscore. runUnits fills the table after
    // the compile, which is early enough because the run is what reads it.
    EXPECT_EQ(engine->interpreter->getEnvVar("HTTP_X_Y", value), rvOK);
    EXPECT_EQ(value, "v");
}
