/*
 * Runs hand-built images through the interpreter and checks results, output, messages and
 * instruction counts. Code is run in two ways, whole with runToEnd or in slices with a fixed
 * instruction budget, and both must give the same values and the same count wherever a slice
 * happens to cut. The first slice of a run passes true and the later ones false, which continue
 * from the saved position, stack and globals. Scripts leave their results in globals, which the
 * tests read after the run.
 */
#include "tests/script/interpreter_fixture.h"

#include "foundation/date_time.h"

namespace {

// $g1 = $g1 + 1, as the compiler writes it: 36 1, 41 1, 80, 35 1 (4 instructions).
void increment(TestImage& image)
{
    image.opInt(OP_LOAD_GLOBAL, 1).opInt(OP_PUSH_INT, 1).op(OP_ADD).opInt(OP_STORE_GLOBAL, 1);
}

}  // namespace

TEST_F(InterpreterTest, ProgramWithoutUnitsIsEmpty)
{
    // The program is attached without loading an image, so it has no units; that is reported as
    // empty and not as an error.
    interpreter.attachProgram(&program);
    EXPECT_EQ(runToEnd(), rvEmpty);
    EXPECT_EQ(message, "");
    EXPECT_EQ(slice(1000, true), rvEmpty);
    EXPECT_EQ(message, "");
}

TEST_F(InterpreterTest, RunWithoutProgramFailsAndAttachingNoneThrows)
{
    EXPECT_EQ(runToEnd(), rvError);
    EXPECT_EQ(slice(10, true), rvError);
    // A global is set first to show that attaching null still drops the old state: the call
    // throws, but the globals are empty and no program stays attached.
    interpreter.globals.at(3).setInt(1);
    EXPECT_THROW(interpreter.attachProgram(nullptr), ereturnvalue);
    EXPECT_EQ(interpreter.globals.count(), 0);
    EXPECT_EQ(interpreter.program, nullptr);
}

TEST_F(InterpreterTest, CodeThatEndsOrJumpsPastTheEndReturnsOK)
{
    // The far jump starts after 15 bytes of body plus the unit marker, so adding 0x7FFFFFF0 goes
    // beyond 2147483647. The target must count as past the end and must not wrap round to a
    // negative position. In the last case an invalid opcode follows the exit and would fail the
    // run if it were reached.
    struct Case {
        const char* name;
        std::function<void(TestImage&)> body;
    } cases[] = {
        {"falls off the end", [](TestImage& i) { i.opInt(OP_PUSH_INT, 4).opInt(OP_STORE_GLOBAL, 1); }},
        {"jumps far past the end",
         [](TestImage& i) { i.opInt(OP_PUSH_INT, 4).opInt(OP_STORE_GLOBAL, 1).opInt(OP_JUMP, 0x7FFFFFF0); }},
        {"exits", [](TestImage& i) { i.opInt(OP_PUSH_INT, 4).opInt(OP_STORE_GLOBAL, 1).op(OP_EXIT).op(OP_INVALID); }},
    };
    for (const Case& c : cases) {
        load(unitWith(c.body));
        EXPECT_EQ(runToEnd(), rvOK) << c.name << ": " << message;
        EXPECT_EQ(global(1), 4) << c.name;
        // A run to the end marks the script as stand-alone; the slice test below expects the
        // opposite.
        EXPECT_TRUE(interpreter.standAlone);
    }
}

TEST_F(InterpreterTest, SlicesRunExactlyTheirBudgetAndContinue)
{
    TestImage image;
    image.unit(1);
    int top = image.newLabel();
    image.place(top);
    increment(image);
    image.toLabel(OP_JUMP, top).endUnit();
    load(image);
    // The unit marker (its guard jump is skipped, not run), then 5 per pass.
    EXPECT_EQ(slice(1000, true), rvIncomplete);
    // One marker and 199 passes of 5 make 996 instructions. The last 4 are the load, push, add and
    // store of pass 200, so the slice ends just before the jump with the global at 200. A group of
    // instructions taken at once must not carry the count past the budget.
    EXPECT_EQ(interpreter.instructionCount, 1000);
    EXPECT_EQ(global(1), 200);
    EXPECT_FALSE(interpreter.standAlone);
    EXPECT_EQ(slice(1000, false), rvIncomplete);
    EXPECT_EQ(interpreter.instructionCount, 2000);
    // The second slice begins with the pending jump and again ends right after a store: 1 + 399 *
    // 5 + 4 = 2000.
    EXPECT_EQ(global(1), 400);
}

TEST_F(InterpreterTest, ExitAsTheLastInstructionOfASliceEndsTheNextOne)
{
    load(unitWith([](TestImage& i) { i.op(OP_EXIT).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 1); }));
    EXPECT_EQ(slice(2, true), rvIncomplete);  // the unit marker and the line record
    // The budget is used up by the exit itself, so this slice still reports incomplete and the end
    // is only remembered in the finished flag.
    EXPECT_EQ(slice(1, false), rvIncomplete);  // exit
    EXPECT_TRUE(interpreter.finished);
    EXPECT_EQ(slice(1, false), rvOK);
    // The slice that reports the end runs nothing, so the count stays at marker, line record and
    // exit.
    EXPECT_EQ(interpreter.instructionCount, 3);
    EXPECT_EQ(global(1), 0);
}

TEST_F(InterpreterTest, YieldEndsASliceAndARunToTheEnd)
{
    load(unitWith([](TestImage& i) {
        i.opString(OP_PUSH_STRING, "before");
        Shapes::callBuiltin(i, kEcho, 1);
        i.op(OP_POP);
        Shapes::callBuiltin(i, kYield, 0);
        i.op(OP_POP).opString(OP_PUSH_STRING, "after");
        Shapes::callBuiltin(i, kEcho, 1);
    }));
    // A run to the end does not come back after a yield: it returns OK with the second echo not
    // run.
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(unitOutput(1), "before");

    // Passing true starts again from the top, and the unit's output is not emptied by that. The
    // text is therefore "before" from the first run, then "before" and "after" from the two
    // slices.
    EXPECT_EQ(slice(1000, true), rvIncomplete);
    EXPECT_EQ(slice(1000, false), rvOK);
    EXPECT_EQ(unitOutput(1), "beforebeforeafter");
}

TEST_F(InterpreterTest, WaitSuspendsUntilTheSchedulerAnswers)
{
    // The scheduler's answer becomes the return value of the waiting call, which the script stores
    // in global 1: -4 for complete, -2 for not found, and 0 for the other two.
    struct Case {
        ereturnvalue answer;
        std::int32_t resumedWith;
    } cases[] = {{rvComplete, -4}, {rvNotFound, -2}, {rvError, 0}, {rvOK, 0}};
    for (const Case& c : cases) {
        load(unitWith([](TestImage& i) {
            Shapes::callBuiltin(i, kWait, 0);
            i.opInt(OP_STORE_GLOBAL, 1);
        }));
        // The list of waits asked about is kept from case to case, so it is emptied before each
        // one.
        interpreter.waitsAsked.clear();
        EXPECT_EQ(slice(1000, true), rvWait);
        std::int32_t count = interpreter.instructionCount;
        // An empty answer means that the wait still goes on, so both slices that follow return at
        // once with rvWait.
        interpreter.waitAnswer = rvEmpty;
        EXPECT_EQ(slice(1000, false), rvWait);
        EXPECT_EQ(slice(1000, false), rvWait);
        EXPECT_EQ(interpreter.instructionCount, count) << "no instruction runs while the wait goes on";
        interpreter.waitAnswer = c.answer;
        EXPECT_EQ(slice(1000, false), rvOK) << message;
        EXPECT_EQ(global(1), c.resumedWith) << c.answer;
        EXPECT_EQ(interpreter.pendingWait, 0);
        // The slice that starts the wait does not ask about it. The three later slices ask once
        // each, two while it goes on and one that ends it.
        EXPECT_EQ(interpreter.waitsAsked, (std::vector<std::int32_t>{7, 7, 7}));
    }
}

TEST_F(InterpreterTest, TheBaseInterpreterKnowsNoWaits)
{
    sScriptInterpreter base;
    // With this answer a waiting script would resume with -2 and not hang.
    EXPECT_EQ(base.testWait(7), rvNotFound);
}

TEST_F(InterpreterTest, OperatorsCompareStringsAsBytesAndTheRestInTheCommonType)
{
    // Two strings compare byte by byte, so "10" is less than "9" because '1' comes before '9', "b"
    // is greater than "abc" although it is shorter, and case matters. As soon as one side is an
    // int the comparison is numeric, and 10 is not less than "9".
    struct Case {
        std::uint8_t op;
        std::function<void(TestImage&)> left, right;
        // Arithmetic works on ints: 1.9 + 1.9 is 1 + 1 = 2, -7 / 2 drops the fraction towards zero
        // and gives -3, and 2147483647 + 1 wraps round to the smallest int. A remainder by 0 gives
        // 0 and no error. Joining uses the text forms, "1" and "2.500000". "x1" has no leading
        // digits, so it counts as 0 in a logical or.
        std::string expected;
    } cases[] = {
        {OP_LT, [](TestImage& i) { i.opString(OP_PUSH_STRING, "10"); },
         [](TestImage& i) { i.opString(OP_PUSH_STRING, "9"); }, "1"},
        {OP_LT, [](TestImage& i) { i.opInt(OP_PUSH_INT, 10); }, [](TestImage& i) { i.opString(OP_PUSH_STRING, "9"); },
         "0"},
        {OP_EQ, [](TestImage& i) { i.opString(OP_PUSH_STRING, "abc"); },
         [](TestImage& i) { i.opString(OP_PUSH_STRING, "ABC"); }, "0"},
        {OP_GE, [](TestImage& i) { i.opString(OP_PUSH_STRING, "b"); },
         [](TestImage& i) { i.opString(OP_PUSH_STRING, "abc"); }, "1"},
        {OP_ADD, [](TestImage& i) { i.opInt(OP_PUSH_INT, 2147483647); }, [](TestImage& i) { i.opInt(OP_PUSH_INT, 1); },
         "-2147483648"},
        {OP_ADD, [](TestImage& i) { i.opDouble(OP_PUSH_FLOAT, 1.9); }, [](TestImage& i) { i.opDouble(OP_PUSH_FLOAT, 1.9); },
         "2"},
        {OP_DIV, [](TestImage& i) { i.opInt(OP_PUSH_INT, -7); }, [](TestImage& i) { i.opInt(OP_PUSH_INT, 2); }, "-3"},
        {OP_MOD, [](TestImage& i) { i.opInt(OP_PUSH_INT, 7); }, [](TestImage& i) { i.opInt(OP_PUSH_INT, 0); }, "0"},
        {OP_CONCAT, [](TestImage& i) { i.opInt(OP_PUSH_INT, 1); }, [](TestImage& i) { i.opDouble(OP_PUSH_FLOAT, 2.5); },
         "12.500000"},
        {OP_AND, [](TestImage& i) { i.opString(OP_PUSH_STRING, "7"); }, [](TestImage& i) { i.opInt(OP_PUSH_INT, 0); },
         "0"},
        {OP_OR, [](TestImage& i) { i.opInt(OP_PUSH_INT, 0); }, [](TestImage& i) { i.opString(OP_PUSH_STRING, "x1"); },
         "0"},
        {OP_NE, [](TestImage& i) { i.opInt(OP_PUSH_INT, 3); }, [](TestImage& i) { i.opLoadGlobal(2); }, "1"},
    };
    for (const Case& c : cases) {
        load(unitWith([&](TestImage& i) {
            c.left(i);
            c.right(i);
            i.op(c.op).opInt(OP_STORE_GLOBAL, 1);
        }));
        EXPECT_EQ(runToEnd(), rvOK) << message;
        EXPECT_EQ(globalText(1), c.expected) << int(c.op);
        // The operator takes both operands and the store takes the result, so anything left here
        // would be a leak on the stack.
        EXPECT_EQ(interpreter.stack.count(), 0);
    }
}

TEST_F(InterpreterTest, UnaryOperatorsJumpsAndElements)
{
    // $g1 = -(5); $g2 = !0; $g3[4] = "x"; $g4 = $g3[4] . $g3[9]; if (0) $g5 = 1; while-style jump-true.
    load(unitWith([](TestImage& i) {
        i.opInt(OP_PUSH_INT, 5).op(OP_NEG).opInt(OP_STORE_GLOBAL, 1);
        i.opInt(OP_PUSH_INT, 0).op(OP_NOT).opInt(OP_STORE_GLOBAL, 2);
        // An element store expects the value below the index, so the value is pushed first.
        i.opString(OP_PUSH_STRING, "x").opInt(OP_PUSH_INT, 4).opInt(OP_STORE_GLOBAL_ELEMENT, 3);
        // Element 9 was not set before. It joins as an empty text, which leaves just "x", but
        // reading it does change the array.
        i.opInt(OP_PUSH_INT, 4).opInt(OP_LOAD_GLOBAL_ELEMENT, 3).opInt(OP_PUSH_INT, 9).opInt(OP_LOAD_GLOBAL_ELEMENT, 3);
        i.op(OP_CONCAT).opInt(OP_STORE_GLOBAL, 4);
        int skip = i.newLabel();
        i.opInt(OP_PUSH_INT, 0).toLabel(OP_JUMP_FALSE, skip).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 5);
        i.place(skip);
        int taken = i.newLabel();
        // The text "2" counts as true, so the jump is taken and global 6 stays unset.
        i.opString(OP_PUSH_STRING, "2").toLabel(OP_JUMP_TRUE, taken).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 6);
        i.place(taken).op(OP_POP).opString(OP_LABEL_NAME, "L1");
        // $g7[0] = $g7: the value is the very variable that becomes an array.
        i.opInt(OP_PUSH_INT, 8).opInt(OP_STORE_GLOBAL, 7);
        i.opLoadGlobal(7).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL_ELEMENT, 7);
    }));
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), -5);
    EXPECT_EQ(global(2), 1);
    // An array read as an int gives its element count.
    EXPECT_EQ(global(3), 10) << "reading element 9 grew the array to ten elements";
    EXPECT_EQ(globalText(4), "x");
    EXPECT_EQ(global(5), 0);
    EXPECT_EQ(global(6), 0);
    ASSERT_NE(interpreter.globals.at(7).array(), nullptr);
    // The 8 must be read from the variable before that variable is turned into an array, or the
    // element would receive the new array or nothing.
    EXPECT_EQ((*interpreter.globals.at(7).array())[1].asInt(), 8);
}

TEST_F(InterpreterTest, UnitMarkersSelectTheirOutputAndSkippedUnitsKeepTheirFunctions)
{
    TestImage image;
    image.unit(1).opString(OP_PUSH_STRING, "one");
    Shapes::callBuiltin(image, kEcho, 1);
    image.op(OP_POP).endUnit();
    // A unit that is not run: its body is skipped, its function stays callable.
    image.opInt(OP_UNIT_SKIP, 2);
    int unitEnd = image.newLabel();
    image.toLabel(OP_JUMP, unitEnd);
    // The label lies inside the skipped body but stays valid for calls, because a call needs only
    // the code position and not a unit that has run.
    int entry = Shapes::function(image, {}, [&] {
        image.opString(OP_PUSH_STRING, "f");
        Shapes::callBuiltin(image, kEcho, 1);
        image.op(OP_POP);
    });
    image.opString(OP_PUSH_STRING, "skipped");
    Shapes::callBuiltin(image, kEcho, 1);
    image.op(OP_POP).place(unitEnd);
    image.unit(3).opString(OP_PUSH_STRING, "three");
    Shapes::callBuiltin(image, kEcho, 1);
    // Unit 3 is current during the call, so the "f" echoed by the function of unit 2 lands in the
    // output of unit 3.
    Shapes::call(image, entry, 0);
    image.op(OP_POP).endUnit();
    load(image);
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(unitOutput(1), "one");
    EXPECT_EQ(unitOutput(2), "");
    EXPECT_EQ(unitOutput(3), "threef") << "a function writes into the caller's unit";
}

TEST_F(InterpreterTest, RuntimeErrorsNameTheLineAndTheUnit)
{
    struct Case {
        std::int32_t file, line;
        bool record;
        const char* expected;
    } cases[] = {
        {1, 3, true, "Runtime Error: stack underflow, on line 3 of main.wlw"},
        {5, 70000, true, "Runtime Error: stack underflow, on line 70000 of "},
        {-128, 3, true, "Runtime Error: stack underflow"},
        {0, 0, false, "Runtime Error: stack underflow"},
    };
    for (const Case& c : cases) {
        TestImage image;
        image.unit(1);
        if (c.record)
            image.line(c.file, c.line);
        // An add needs two operands and finds one, which gives the same plain error in each case,
        // so only the place differs.
        image.opInt(OP_PUSH_INT, 1).op(OP_ADD).endUnit();
        load(image);
        EXPECT_EQ(runToEnd(), rvRuntimeError);
        EXPECT_EQ(message, c.expected);
        EXPECT_EQ(interpreter.errorText, c.expected);
    }
}

TEST_F(InterpreterTest, PopOnAnEmptyStackDoesNothing)
{
    // Pop is the exception among the instructions that take a value: on an empty stack it is
    // ignored, where an add would report an underflow.
    load(unitWith([](TestImage& i) { i.op(OP_POP).op(OP_POP).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 1); }));
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 1);
}

TEST_F(InterpreterTest, UnknownUnitMarkerHasNoOutputBuffer)
{
    TestImage image;
    // The second marker is written directly with number 42, which has no output buffer. The error
    // comes from the marker itself, before anything is echoed.
    image.unit(1).opInt(OP_UNIT, 42).endUnit();
    load(image);
    EXPECT_EQ(runToEnd(), rvRuntimeError);
    EXPECT_EQ(message, "Runtime Error: internal error, output buffer not found");
}

TEST_F(InterpreterTest, BuiltinFailureCodesLetTheScriptGoOnAndMisuseEndsIt)
{
    load(unitWith([](TestImage& i) {
        Shapes::callBuiltin(i, kFail, 0);
        i.op(OP_POP).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 1).line(1, 4);
        Shapes::callBuiltin(i, kMisuse, 0);
    }));
    EXPECT_EQ(runToEnd(), rvRuntimeError);
    EXPECT_EQ(global(1), 1);
    EXPECT_EQ(message,
              "Runtime Error: Invalid call to misuse. Wait function called in a stand alone script, on line 4 of main.wlw");

    load(unitWith([](TestImage& i) {
        i.opInt(OP_PUSH_INT, 1);
        // One argument is passed where the builtin asks for two, and both numbers must appear in
        // the message.
        Shapes::callBuiltin(i, kCountError, 1);
    }));
    EXPECT_EQ(runToEnd(), rvRuntimeError);
    EXPECT_EQ(message, "Runtime Error: Invalid call to strcmp. Expecting 2 arguments, 1 were provided, on line 1 of "
                       "main.wlw");
}

TEST_F(InterpreterTest, ArgumentCountErrorWithAMinimum)
{
    interpreter.attachProgram(&program);
    try {
        // The method is called directly, outside a run, so the message has no place. It reports by
        // throwing the return code, so the next line is reached only if nothing was thrown.
        interpreter.raiseArgCountError("echo", 1, 0, true);
        FAIL();
    } catch (ereturnvalue code) {
        EXPECT_EQ(code, rvRuntimeError);
    }
    EXPECT_EQ(interpreter.errorText, "Runtime Error: Invalid call to echo. Expecting a minimum of 1 arguments, 0 were "
                                     "provided");
}

TEST_F(InterpreterTest, ABuiltinThatEndsTheScriptStopsTheRun)
{
    load(unitWith([](TestImage& i) {
        Shapes::callBuiltin(i, kExitNow, 0);
        i.opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 1);
    }));
    // The ending counts as a normal one: the result is OK, and the store after the call is not
    // run.
    EXPECT_EQ(runToEnd(), rvOK);
    EXPECT_EQ(global(1), 0);
}

TEST_F(InterpreterTest, AVariableOperatorOnAConstantGivesWhatTheStepsGive)
{
    // $g1 = 7; $g2 = $g1 (op) 3 (taken at once) against $g3 = 7 (op) 3 (step by step);
    // then the same with the variable a local, and sliced one instruction at a time.
    const std::uint8_t ops[] = {OP_AND, OP_OR,  OP_LT,  OP_GT,  OP_LE,  OP_GE, OP_NE,
                                OP_EQ,  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD};
    // With 7 and 3 the operators LT, LE and EQ give 0 and the other ten give a nonzero value, for
    // example 4 for SUB and 1 for MOD, so the conditional store at the end is tested both ways.
    for (std::uint8_t op : ops) {
        // Variant 0 uses a global and runs whole, 1 uses a local inside a function, and 2 uses a
        // global with slices of one instruction, which leaves no room to take several at once.
        for (int variant = 0; variant < 3; ++variant) {
            bool local = variant == 1;
            load(unitWith([&](TestImage& i) {
                auto body = [&] {
                    i.opInt(OP_PUSH_INT, 7).opInt(local ? OP_STORE_LOCAL : OP_STORE_GLOBAL, 1);
                    i.opInt(local ? OP_LOAD_LOCAL : OP_LOAD_GLOBAL, 1).opInt(OP_PUSH_INT, 3).op(op).opInt(OP_STORE_GLOBAL, 2);
                    i.opInt(OP_PUSH_INT, 7).opInt(OP_PUSH_INT, 3).op(op).opInt(OP_STORE_GLOBAL, 3);
                    // if ($g1 (op) 3) $g4 = 1;
                    int skip = i.newLabel();
                    i.opInt(local ? OP_LOAD_LOCAL : OP_LOAD_GLOBAL, 1).opInt(OP_PUSH_INT, 3).op(op);
                    i.toLabel(OP_JUMP_FALSE, skip).opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 4).place(skip);
                };
                if (local) {
                    int f = Shapes::function(i, {}, body);
                    Shapes::call(i, f, 0);
                    // The function's return value is not used and would otherwise stay on the
                    // stack.
                    i.op(OP_POP);
                } else {
                    body();
                }
            }));
            if (variant == 2) {
                ereturnvalue r = rvIncomplete;
                std::int32_t before = 0;
                for (bool first = true; r == rvIncomplete; first = false) {
                    r = slice(1, first);
                    // Each unfinished slice must add exactly one to the count, and the closing
                    // slice, which only finds the end, adds none.
                    EXPECT_EQ(interpreter.instructionCount, before + (r == rvIncomplete ? 1 : 0));
                    before = interpreter.instructionCount;
                }
                EXPECT_EQ(r, rvOK) << message;
            } else {
                EXPECT_EQ(runToEnd(), rvOK) << message;
            }
            EXPECT_EQ(global(2), global(3)) << int(op) << " variant " << variant;
            // Global 4 is expected to read as 0 when the branch is not taken, which depends on
            // each load starting with empty globals.
            EXPECT_EQ(global(4), global(3) != 0 ? 1 : 0) << int(op) << " variant " << variant;
        }
    }
}

TEST_F(InterpreterTest, ASliceHookThatStopsEndsTheSliceBeforeItsFirstInstruction)
{
    struct Hooked : sScriptInterpreter {
        ereturnvalue sliceHook(bool& stop) override
        {
            // The hook is asked before anything runs. When it sets stop, its return value becomes
            // the result of the slice.
            stop = stopNext;
            return stopNext ? rvAbandon : rvOK;
        }
        bool stopNext = true;
    } hooked;
    load(unitWith([](TestImage& i) { i.opInt(OP_PUSH_INT, 1).opInt(OP_STORE_GLOBAL, 1); }));
    hooked.attachProgram(&program);
    EXPECT_EQ(hooked.run(message, 100, true), rvAbandon);
    EXPECT_EQ(hooked.instructionCount, 0);
    hooked.stopNext = false;
    // This call passes false although no instruction has run yet; the stopped slice already set
    // the start position, so nothing is lost.
    EXPECT_EQ(hooked.run(message, 100, false), rvOK);
    EXPECT_EQ(hooked.globals.at(1).asInt(), 1);
}

TEST_F(InterpreterTest, ValueToStringFormatsDatesInTheScriptsFormat)
{
    sXPDateTime date;
    date.year = 2009;
    date.month = 3;
    date.day = 14;
    date.hour = 15;
    date.minute = 9;
    date.second = 26;
    sScriptValue value, text;
    value.setDate(date);
    // The format and the local time setting are read from the interpreter, so the expected text is
    // built with the same two values, 0 and false.
    interpreter.dateFormat = 0;
    interpreter.localTime = false;
    interpreter.valueToString(text, value);
    std::string expected;
    date.toLocaleText(expected, 0, false);
    EXPECT_EQ(text.textForm(), expected);
    // The target still holds the date's text from the call before and must be replaced, not
    // extended. Floats are written with six decimals.
    value.setFloat(2.5);
    interpreter.valueToString(text, value);
    EXPECT_EQ(text.textForm(), "2.500000");
}

TEST_F(InterpreterTest, ARunThatGoesOnAfterItsProgramWasLoadedAgainFindsTheEnd)
{
    load(unitWith([](TestImage& i) { i.op(OP_POP).op(OP_POP).op(OP_POP); }));
    EXPECT_EQ(slice(1, true), rvIncomplete);
    sXPByteBuffer other;
    other.appendString(unitWith([](TestImage& i) { i.op(OP_POP); }).text());
    // The program is loaded directly and not through the fixture, so the interpreter stays
    // attached and keeps its position in code that has since been replaced by a shorter image.
    ASSERT_EQ(program.load(other), rvOK);
    EXPECT_EQ(slice(10, false), rvOK);
    // Only the unit marker of the first slice was counted; the continued run takes nothing from
    // the new code.
    EXPECT_EQ(interpreter.instructionCount, 1);
}

TEST_F(InterpreterTest, AJumpIntoAnInstructionRunsTheBytesThereAsCode)
{
    // The jump skips byte 36: read from there on the bytes are 41 5 (push 5) and
    // 35 1 (store into global 1), which the image's own order reads as 36 with
    // operand 41 5 0 0, a corrupt opcode 0 and the same store.
    auto image = unitWith([](TestImage& i) {
        // The operand 1 is counted from the end of the jump, so exactly one byte is skipped, the
        // lone load opcode. Decoding has to start at the target and cannot rely on instruction
        // borders found by reading the image from its beginning.
        i.opInt(OP_JUMP, 1).op(OP_LOAD_GLOBAL).opInt(OP_PUSH_INT, 5).opInt(OP_STORE_GLOBAL, 1);
    });
    load(image);
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 5);
    std::int32_t whole = interpreter.instructionCount;
    load(image);
    ereturnvalue r = rvIncomplete;
    for (bool first = true; r == rvIncomplete; first = false)
        r = slice(1, first);
    EXPECT_EQ(r, rvOK) << message;
    EXPECT_EQ(global(1), 5);
    // Both ways count five instructions: marker, line record, jump, push and store.
    EXPECT_EQ(interpreter.instructionCount, whole);
}

TEST_F(InterpreterTest, RecursiveCallsCountEveryStepWhetherRunWholeOrSliced)
{
    // function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); } $g1 = fib(12);
    auto image = unitWith([](TestImage& i) {
        int fib = i.newLabel();
        int over = i.newLabel();
        int recurse = i.newLabel();
        // The entry pushes one mode value for its single parameter, and the enter instruction with
        // operand 1 takes it. The jump ahead keeps the top level from running into the function.
        i.toLabel(OP_JUMP, over).place(fib).opInt(OP_PUSH_INT, 0).opInt(OP_ENTER, 1);
        i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 2).op(OP_LT).toLabel(OP_JUMP_FALSE, recurse);
        i.opInt(OP_LOAD_LOCAL, 1).op(OP_RETURN).place(recurse);
        i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 1).op(OP_SUB);
        // The result of this call stays on the stack while the second call runs, and local 1 is
        // read again after it, so each call must leave the caller's stack and locals untouched.
        Shapes::call(i, fib, 1);
        i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 2).op(OP_SUB);
        Shapes::call(i, fib, 1);
        // Both branches have returned by now, so the push of 0 and the last return are not
        // reached; they are the closing return of a function without a value.
        i.op(OP_ADD).op(OP_RETURN).opInt(OP_PUSH_INT, 0).op(OP_RETURN).place(over);
        i.opInt(OP_PUSH_INT, 12);
        Shapes::call(i, fib, 1);
        i.opInt(OP_STORE_GLOBAL, 1);
    });
    load(image);
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 144);
    std::int32_t whole = interpreter.instructionCount;
    // Budgets of 1, 2, 3 and 7 cut the code at different places, including inside groups that a
    // whole run may take at once, and between a call and its entry.
    for (std::int32_t budget : {1, 2, 3, 7}) {
        load(image);
        ereturnvalue r = rvIncomplete;
        for (bool first = true; r == rvIncomplete; first = false)
            r = slice(budget, first);
        EXPECT_EQ(r, rvOK) << message;
        EXPECT_EQ(global(1), 144) << budget;
        EXPECT_EQ(interpreter.instructionCount, whole) << budget;
        // Every call must have been matched by a return, however often the run was interrupted in
        // between.
        EXPECT_EQ(interpreter.callDepth, 0);
        EXPECT_EQ(interpreter.stack.count(), 0);
    }
}
