/*
 * Checks the core builtin table as data, through registration and lookup by id, and as behaviour,
 * through small images that call builtins by id. The dispatch tests go through the image fixture
 * and read back its error text and page output. The other tests build their own interpreter and
 * call it directly, so a count rule or an environment change is seen without a script running.
 * Expected ids, labels and messages are written out by hand, so a change to the table has to be
 * repeated here.
 */
#include "script/core_builtins.h"

#include <set>

#include "script/assembler.h"
#include "script/script_constants.h"
#include "tests/script/script_run_fixture.h"

namespace {

// Ends the message of an error raised while an image runs. It is a string_view, so it is turned
// into a std::string before being joined to other text.
constexpr std::string_view kPlace = ", on line 1 of main.wlw";

}  // namespace

// Name lookup in the assembler and id lookup in the table must both lead back to the same row.
TEST(CoreBuiltins, RegistrationEntersEveryRowWithItsId)
{
    sScriptAssembler assembler;
    sScriptInterpreter interpreter;
    ASSERT_EQ(interpreter.registerBuiltins(assembler), rvOK);
    std::set<std::string_view> names;
    for (const sScriptCoreBuiltin& row : coreBuiltins()) {
        // The second member of insert's result is false for a name already in the set, so a
        // duplicate row fails here under its own name.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(assembler.findFunction(std::string(row.name)), row.id) << row.name;
        // Addresses are compared, so the lookup must return the table's own row. Two rows sharing
        // an id would fail for at least one of them.
        EXPECT_EQ(findCoreBuiltin(row.id), &row) << row.name;
        EXPECT_NE(row.handler, nullptr) << row.name;
    }
    // A builtin added to the table changes this number, and one added at the end also changes the
    // last name below.
    EXPECT_EQ(names.size(), 108u);
    EXPECT_EQ(coreBuiltins().front().name, "echo");
    EXPECT_EQ(coreBuiltins().back().name, "srand");
}

TEST(CoreBuiltins, RowsKeepTheCompiledFormatsIdsLabelsAndFlags)
{
    // Spot checks across every block: ids out of order in the table, shared
    // handlers with their labels and flags, rows filed under another family.
    struct Case {
        std::string_view name;
        std::int32_t id;
        escriptbuiltinfamily family;
        std::string_view label;
        // The value has to be read together with the handler: splitwithquotes carries 0 where
        // split carries 1, yet joinwithquotes carries 1.
        std::int32_t flag;
    };
    const Case cases[] = {
        {"echo", -4097, FAMILY_OUTPUT, "echo", 0},
        {"print", -4098, FAMILY_OUTPUT, "print", 0},
        {"yield", -4177, FAMILY_OUTPUT, "yield", 0},
        {"getscriptpath", -4880, FAMILY_OUTPUT, "getscriptpath", 0},
        {"envvarindex", -4867, FAMILY_ENVIRONMENT, "envvarindex", 0},
        {"tofloat", -5128, FAMILY_TYPES, "totype", 0},
        {"isvalidpositiveint", -5142, FAMILY_TYPES, "isvalidint", 1},
        {"isvalididentifierallowws", -5144, FAMILY_TYPES, "isvalididentifier", 1},
        {"validateipaddress", -5195, FAMILY_TYPES, "validateipaddress", 0},
        {"urlquerydecode", -5194, FAMILY_ESCAPING, "urlendecode", 0},
        {"strnicmp", -5381, FAMILY_STRINGS, "stringcompare", 0},
        {"addquotes", -5398, FAMILY_STRINGS, "addquotes", 0},
        {"rtrim", -5396, FAMILY_STRINGS, "strtrim", 0},
        {"rightstr", -5410, FAMILY_STRINGS, "leftright", 0},
        {"timenow", -5504, FAMILY_DATES, "datenow", 0},
        {"datedayofweek", -5472, FAMILY_DATES, "datesegment", 0},
        {"dateaddmilisecs", -5483, FAMILY_DATES, "dateadd", 0},
        {"datediffhours", -5487, FAMILY_DATES, "datediff", 0},
        {"dateisblank", -5494, FAMILY_DATES, "dateisblank", 0},
        {"count", -5633, FAMILY_ARRAYS, "size", 0},
        {"strsort", -5637, FAMILY_ARRAYS, "sort", 1},
        {"split", -5639, FAMILY_ARRAYS, "split", 1},
        {"splitwithquotes", -5645, FAMILY_ARRAYS, "split", 0},
        {"joinwithquotes", -5647, FAMILY_ARRAYS, "join", 1},
        {"erase", -5646, FAMILY_ARRAYS, "erase", 0},
        {"srand", -5890, FAMILY_ARRAYS, "srand", 0},
    };
    for (const Case& c : cases) {
        const sScriptCoreBuiltin* row = findCoreBuiltin(c.id);
        // Stops the test on a missing row, because the checks after it dereference the pointer.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->name, c.name);
        EXPECT_EQ(row->family, c.family) << c.name;
        EXPECT_EQ(row->label, c.label) << c.name;
        EXPECT_EQ(row->flag, c.flag) << c.name;
    }
    // Pairs share one handler, told apart by the flag.
    EXPECT_EQ(findCoreBuiltin(-5639)->handler, findCoreBuiltin(-5645)->handler);
    // Both of these rows carry flag 0, so what differs between them is the id, name and label.
    EXPECT_EQ(findCoreBuiltin(-4097)->handler, findCoreBuiltin(-4098)->handler);
}

class CoreDispatch : public ImageRunTest {};

TEST_F(CoreDispatch, AnIdOutsideTheTableEndsTheScript)
{
    // Gaps inside the blocks, ids next to the blocks, and a script-function id.
    for (std::int32_t id : {-4096, -4101, -4178, -4879, -5135, -5891, -0x2000, -2, -1, 5}) {
        // The image goes on to echo a text after the bad call. If the call did not end the script,
        // that text would reach the page and the comparison of output with error would fail.
        EXPECT_EQ(run(unitWith([&](TestImage& i) {
                      callBuiltin(i, id, 0);
                      i.opString(43, "not reached");
                      callBuiltin(i, -4097, 1);
                  })),
                  rvRuntimeError)
            << id;
        EXPECT_EQ(error(), "Runtime Error: unknown system function called" + std::string(kPlace)) << id;
        EXPECT_EQ(output(), error()) << "the failure text is the page";
    }
}

TEST_F(CoreDispatch, PlannedBuiltinsAreRefusedByTheCallBeforeTheirHandler)
{
    struct Case {
        std::int32_t id;
        std::function<void(TestImage&)> arguments;
        std::int32_t count;
        std::string message;
    };
    // The wording differs from the count rules' "Invalid call to ...", which shows who refused.
    // With two arguments, -4867 fails on the count, not on the absent third. With three, the first
    // and third both come from opcode 41 but only the third is refused, so the demand for a
    // variable belongs to a position.
    const Case cases[] = {
        {-5633, [](TestImage& i) { i.opInt(41, 1).opInt(41, 2); }, 2,
         "Invalid number of function arguments. Expected 1, actual 2"},
        {-5635, [](TestImage& i) { i.opInt(41, 1); }, 1, "Invalid function argument 1. Must be a variable"},
        {-4867, [](TestImage& i) { i.opInt(41, 0).opInt(36, 1); }, 2,
         "Invalid number of function arguments. Expected 3, actual 2"},
        {-4867, [](TestImage& i) { i.opInt(41, 0).opInt(36, 1).opInt(41, 3); }, 3,
         "Invalid function argument 3. Must be a variable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(unitWith([&](TestImage& i) {
                      c.arguments(i);
                      callBuiltin(i, c.id, c.count);
                  })),
                  rvRuntimeError);
        EXPECT_EQ(error(), "Runtime Error: " + c.message + std::string(kPlace)) << c.id;
    }
}

TEST(CoreBuiltins, CountRulesNameTheRowsLabel)
{
    sScriptProgram program;
    sScriptInterpreter interpreter;
    interpreter.attachProgram(&program);
    sScriptArray arguments;
    arguments.at(3);
    sScriptValue result;
    struct Case {
        std::string_view rule;
        std::int32_t limit;
        std::int32_t count;
        std::string message;
    };
    const Case cases[] = {
        {"exact", 2, 1, "Invalid call to stringcompare. Expecting 2 arguments, 1 were provided"},
        {"minimum", 2, 1, "Invalid call to stringcompare. Expecting a minimum of 2 arguments, 1 were provided"},
        {"maximum", 1, 2, "Invalid call to stringcompare. Expecting 1 arguments, 2 were provided"},
    };
    for (const Case& c : cases) {
        // The count is passed apart from the array, so one array serves every case and the rules
        // judge the number alone.
        sScriptBuiltinCall call{interpreter, *findCoreBuiltin(-5378), arguments, c.count, result};
        try {
            if (c.rule == "exact")
                call.expectCount(c.limit);
            else if (c.rule == "minimum")
                call.expectAtLeast(c.limit);
            else
                call.expectAtMost(c.limit);
            // Reached only when the rule did not throw; without it a rule that accepts a wrong
            // count would pass unnoticed.
            ADD_FAILURE() << c.rule;
        } catch (ereturnvalue code) {
            EXPECT_EQ(code, rvRuntimeError);
            // No image is running, so the message ends without a line and file.
            EXPECT_EQ(interpreter.errorText, "Runtime Error: " + c.message);
        }
        sScriptBuiltinCall fine{interpreter, *findCoreBuiltin(-5378), arguments, c.limit, result};
        EXPECT_NO_THROW(fine.expectCount(c.limit));
    }
}

TEST(InterpreterEnvironment, NamesBecomeIdentifiersAndRealIdentifiersWin)
{
    using Map = std::map<std::string, std::string>;
    struct Case {
        Map given;
        Map expected;
    };
    // A leading digit is replaced, not prefixed: "1X" gives "_X", and an empty name gives "_". The
    // literal holding \xff is split in two because the A and D's after it are hex digits and would
    // be taken into the escape.
    const Case cases[] = {
        {{{"1X", "a"}, {"", "b"}}, {{"_X", "a"}, {"_", "b"}}},
        {{{"X-Y", "1"}}, {{"X_Y", "1"}}},
        // The server's REMOTE_ADDR stands whether the forged name sorts before
        // ('-', '.') or after ('~', 0xFF) the underscore.
        {{{"REMOTE_ADDR", "10.0.0.1"}, {"REMOTE~ADDR", "6.6.6.6"}}, {{"REMOTE_ADDR", "10.0.0.1"}}},
        {{{"REMOTE-ADDR", "6.6.6.6"}, {"REMOTE_ADDR", "10.0.0.1"}, {"REMOTE\xff" "ADDR", "7.7.7.7"}},
         {{"REMOTE_ADDR", "10.0.0.1"}}},
        // Between two mapped names the later in the map's order wins.
        {{{"X-Y", "first"}, {"X.Y", "second"}}, {{"X_Y", "second"}}},
        {{{"a b", "1"}, {"ab", "2"}}, {{"a_b", "1"}, {"ab", "2"}}},
        // A NUL cuts a name: it is mapped, and the real A stays.
        {{{"A", "1"}, {std::string("A\0B", 3), "2"}, {"B", "3"}}, {{"A", "1"}, {"B", "3"}}},
    };
    sScriptInterpreter interpreter;
    for (const Case& c : cases) {
        // Planted before every call and absent from every expected map, so it shows that the new
        // environment replaces the old one instead of merging with it.
        interpreter.environment["stale"] = "gone";
        EXPECT_EQ(interpreter.setEnvironment(c.given), rvOK);
        EXPECT_EQ(interpreter.environment, c.expected) << c.given.begin()->first;
    }
}

// A failed lookup leaves the caller's string as it was, so a default can be put there beforehand.
TEST(InterpreterEnvironment, GetEnvVarCopiesOnlyWhatItFinds)
{
    sScriptInterpreter interpreter;
    interpreter.setEnvironment({{"A", "1"}});
    std::string value = "kept";
    EXPECT_EQ(interpreter.getEnvVar("a", value), rvEmpty) << "names are case-sensitive";
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(interpreter.getEnvVar("A", value), rvOK);
    EXPECT_EQ(value, "1");
}

TEST(CoreBuiltins, ResultCodesBecomeScriptConstants)
{
    const std::pair<ereturnvalue, std::int32_t> cases[] = {
        {rvOK, 1}, {rvNotFound, -2}, {rvTimedOut, -1}, {rvInvalidInput, -3},
        {rvWait, 0}, {rvError, 0}, {rvEmpty, 0}, {rvUnknown, 0},
    };
    // Zero does not mean success here: rvOK gives 1, and several different codes share 0.
    for (const auto& [code, constant] : cases)
        EXPECT_EQ(resultToScriptInt(code), constant) << code;
}

TEST(CoreBuiltins, GlobalEnvVarsReachTheProcessWideVariables)
{
    std::string value;
    // The variable outlives this test, hence a name no other test is likely to use.
    EXPECT_EQ(setGlobalEnvVar("CoreBuiltinsTest", "v"), rvOK);
    EXPECT_EQ(getGlobalEnvVar("CoreBuiltinsTest", value), rvOK);
    EXPECT_EQ(value, "v");
    EXPECT_EQ(getGlobalEnvVar("CoreBuiltinsTestMissing", value), rvNotFound);
    EXPECT_EQ(setGlobalEnvVar("", "v"), rvEmpty);
}

TEST(CoreBuiltins, AttachingNoProgramLeavesTheInterpreterEmpty)
{
    sScriptProgram program;
    sScriptInterpreter interpreter;
    interpreter.attachProgram(&program);
    interpreter.setEnvironment({{"A", "1"}});
    interpreter.globals.at(3).setInt(1);
    interpreter.stack.push().setInt(2);
    interpreter.pushFrame(0);
    interpreter.scriptPath = "kept.wlw";
    // The call throws, yet the state filled in above must already be cleared when it does; only
    // the script path survives.
    EXPECT_THROW(interpreter.attachProgram(nullptr), ereturnvalue);
    EXPECT_EQ(interpreter.program, nullptr);
    EXPECT_TRUE(interpreter.environment.empty());
    EXPECT_EQ(interpreter.globals.count(), 0);
    EXPECT_EQ(interpreter.stack.count(), 0);
    EXPECT_TRUE(interpreter.frames.empty());
    EXPECT_EQ(interpreter.callDepth, 0);
    EXPECT_EQ(interpreter.scriptPath, "kept.wlw");
}
