/*
 * Tests how the server's interpreter finds and guards its builtin functions and how it passes
 * waits on to the scheduler. A builtin is reached by its numeric id, either from a call built by
 * hand or from compiled source, and the number and kind of its arguments are checked before its
 * handler runs. Names come from three tables (core, server and configuration) that share one id
 * space. The tests with waits use the scheduler fixture, because the objects live in the scheduler
 * and the interpreter only holds their ids.
 */
#include "scheduler_fixture.h"

#include <memory>
#include <string>

#include "builtin_calls.h"
#include "script/assembler.h"
#include "script/core_builtins.h"
#include "script/script_program.h"
#include "serverscript/config_builtins.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

TEST(ServerInterpreterTest, RegistrationEntersEveryServerAndConfigurationName)
{
    sScriptServerInterpreter interpreter;
    sScriptProgram program;
    sScriptAssembler assembler;
    // begin is given the interpreter so that its names are entered; only then can findFunction
    // turn a name into an id.
    ASSERT_EQ(assembler.begin(&interpreter, &program, true), rvOK);
    for (const sScriptCoreBuiltin& builtin : coreBuiltins())
        EXPECT_EQ(assembler.findFunction(std::string(builtin.name)), builtin.id) << builtin.name;
    for (const sScriptServerBuiltin& builtin : serverBuiltins)
        EXPECT_EQ(assembler.findFunction(std::string(builtin.name)), builtin.id) << builtin.name;
    for (const sScriptConfigBuiltin& builtin : configBuiltinTable())
        EXPECT_EQ(assembler.findFunction(std::string(builtin.name)), builtin.id) << builtin.name;
    // A row added to or removed from the table has to be matched here.
    EXPECT_EQ(configBuiltinTable().size(), 19u);
}

TEST(ServerInterpreterTest, EachServerIdFindsItsOwnRow)
{
    // Addresses are compared, not contents, so two rows with the same id would make this fail for
    // one of them.
    for (const sScriptServerBuiltin& builtin : serverBuiltins)
        EXPECT_EQ(sScriptServerBuiltinIndex::find(builtin.id), &builtin) << builtin.name;
    // An id without a row must give null, not the nearest row.
    for (std::int32_t id : {-0x3000, -0x3007, -0x3531, -0x4201, -0x4408, -1, 0, 1001})
        EXPECT_EQ(sScriptServerBuiltinIndex::find(id), nullptr) << id;
}

TEST(ServerInterpreterTest, PlannedBuiltinsAreCheckedBeforeTheirHandler)
{
    struct Case {
        BuiltinCall call;
        std::string message;
    };
    // A valid call with eight arguments, in which 3 to 6 are variables. The helper below puts a
    // literal at one position, counted from 1 as in the error message, hence the - 1.
    const std::string eight[] = {"d", "*", "&1", "&2", "&3", "&4", "#0", "#0"};
    auto directoryList = [&](int literalAt) {
        std::vector<std::string> arguments(std::begin(eight), std::end(eight));
        arguments[static_cast<std::size_t>(literalAt) - 1] = "x";
        return BuiltinCall{-0x4305, arguments};
    };
    const Case cases[] = {
        {{-0x3151, {"host", "&1", "&2"}}, "Invalid number of function arguments. Expected 2, actual 3"},
        {{-0x3151, {"host", "literal"}}, "Invalid function argument 2. Must be a variable"},
        {{-0x3152, {"&1"}}, "Invalid number of function arguments. Expected 2, actual 1"},
        {{-0x3152, {"10.0.0.1", "x"}}, "Invalid function argument 2. Must be a variable"},
        {{-0x4305, {"d", "*", "&1", "&2", "&3", "&4", "#0"}},
         "Invalid number of function arguments. Expected 8, actual 7"},
        {directoryList(3), "Invalid function argument 3. Must be a variable"},
        {directoryList(6), "Invalid function argument 6. Must be a variable"},
        {{-0x4214, {"a", "b", "c", "d", "&2"}}, "Invalid function argument 4. Must be a variable"},
        // Ids that no library holds, among them the gaps of the lwconfig block.
        {{-0x4206, {}}, "unknown system function called"},
        {{-0x4210, {}}, "unknown system function called"},
        {{-0x4236, {}}, "unknown system function called"},
        {{-0x3000, {"x"}}, "unknown system function called"},
    };
    for (const Case& c : cases) {
        // A new script for each case, so no message is left over from the one before.
        BuiltinScript script;
        EXPECT_EQ(script.run({c.call}), rvRuntimeError) << c.message;
        EXPECT_EQ(script.message, "Runtime Error: " + c.message + ", on line 1 of main.wlw");
    }
}

TEST(ServerInterpreterTest, CoreIdsPassBothServerLibrariesToTheCore)
{
    BuiltinScript script;
    // One script mixes both sides: echo and print come from the core, and the configuration call
    // between them returns 0, which print writes before the bar.
    ASSERT_EQ(script.runSource("echo(\"page \"); $edited = lwconfigIsEdited(); print($edited, \"|\");"), rvOK)
        << script.message;
    EXPECT_EQ(script.output(), "page 0|");
}

TEST(ServerInterpreterTest, ConfigurationDispatcherRejectsOtherIdsUntouched)
{
    sScriptServerInterpreter interpreter;
    sScriptArray arguments;
    arguments.push().setInt(1);
    arguments.push().setInt(1);
    sScriptValue result;
    // A refused id leaves the result null and the arguments as they were, so the same call can
    // still be offered to another library.
    for (std::int32_t id : {-0x4200, -0x4206, -0x4236, -0x3001, -0x1501}) {
        EXPECT_EQ(interpreter.callConfigBuiltin(id, arguments, 1, result), rvReject) << id;
        EXPECT_TRUE(result.isNull());
        EXPECT_EQ(arguments[1].number(), 1);
    }
}

// Adds nothing to the fixture. The separate name is needed because GoogleTest does not allow TEST
// and TEST_F in one suite.
class ServerInterpreterWaitsTest : public SchedulerTest {};

TEST_F(ServerInterpreterWaitsTest, WaitsAreAnsweredByTheScheduler)
{
    sScriptServerInterpreter interpreter;
    std::int32_t sleepNow = 0;
    std::int32_t sleepLater = 0;
    std::int32_t semaphore = 0;
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(0), sleepNow), rvOK);
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(5000), sleepLater), rvOK);
    ASSERT_EQ(scheduler->createSemaphore(1, 1, semaphore), rvOK);
    EXPECT_EQ(interpreter.testWait(sleepNow), rvComplete);
    EXPECT_EQ(interpreter.testWait(sleepLater), rvEmpty);
    // Testing a semaphore takes a count, here from 1 to 0, so the same question gets rvEmpty the
    // next time.
    EXPECT_EQ(interpreter.testWait(semaphore), rvComplete);
    EXPECT_EQ(interpreter.testWait(semaphore), rvEmpty) << "the first test took the one count";
    EXPECT_EQ(interpreter.testWait(semaphore + 100), rvNotFound);
}

TEST_F(ServerInterpreterWaitsTest, TheWaitsAScriptMadeGoWithItsInterpreterAfterAnError)
{
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t sleeping = 0;
    std::int32_t kept = 0;
    ASSERT_EQ(scheduler->createSemaphore(0, 1, first), rvOK);
    ASSERT_EQ(scheduler->createSemaphore(0, 1, second), rvOK);
    ASSERT_EQ(scheduler->addSleep(sXPTimeSpanMillis(60000), sleeping), rvOK);
    ASSERT_EQ(scheduler->createSemaphore(0, 1, kept), rvOK);
    {
        // Held by pointer inside a block so that the script and its interpreter are destroyed at
        // the closing brace, before the checks that follow.
        auto script = std::make_unique<BuiltinScript>();
        // Entered by hand as if the script had made these waits. The semaphore kept is left out
        // and must survive, which shows that only listed ids are released.
        script->interpreter.createdWaits = {sleeping, second, first};
        // The id belongs to no builtin, so the run ends in a runtime error. The error alone must
        // not release the waits, as the check after the first wake shows.
        ASSERT_EQ(script->run({{-0x4206, {}}}), rvRuntimeError);
        nextWake();
        EXPECT_TRUE(exists(first)) << "held while the script's job lives";
    }
    // With the interpreter gone, this wake is the one after which the released objects no longer
    // exist.
    nextWake();
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    EXPECT_FALSE(exists(sleeping));
    EXPECT_TRUE(exists(kept));
}

TEST(ServerInterpreterTest, CompiledPlannedCallsAreRefusedBeforeTheirHandler)
{
    // The same refusals as for the calls built by hand, now from source text. In the last case the
    // literal 5 stands at the sixth position, where a variable is needed.
    const std::pair<const char*, const char*> cases[] = {
        {"dnslookup(\"localhost\", $a, $b);", "Invalid number of function arguments. Expected 2, actual 3"},
        {"dnslookup(\"localhost\", \"literal\");", "Invalid function argument 2. Must be a variable"},
        {"directorylist(\"/\", \"*\", $n, $s, $d, 5, 0, 0);", "Invalid function argument 6. Must be a variable"},
    };
    for (const auto& [source, error] : cases) {
        BuiltinScript script;
        EXPECT_EQ(script.runSource(source), rvRuntimeError) << source;
        // Only the start of the message is compared; what follows the line number is left open.
        EXPECT_EQ(script.message.rfind(std::string("Runtime Error: ") + error + ", on line 1", 0), 0u)
            << script.message;
    }
}
