/*
 * Runs hand-written bytecode to check how calls pass arguments, return values, fail and reuse
 * frames. Each test builds one unit block with the Shapes helpers, loads it into the fixture's
 * program and reads results from numbered global slots, the error message and the interpreter's
 * counters. A call expects its arguments pushed first, then their count, and leaves one result
 * that the bytecode must store or pop. Loading attaches the program again, so a test can load
 * several images in turn.
 */
#include "tests/script/interpreter_fixture.h"

namespace {

// function f($a, &$b) { $b = $a + 10; return $a; } called with two arguments.
int addTenIntoSecond(TestImage& i)
{
    // Parameters take the local slots from 1, so $a is slot 1 and $b slot 2; the modes {0, 1} make
    // $b the reference. The label returned is the entry that Shapes::call needs.
    return Shapes::function(i, {0, 1}, [&] {
        i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 10).op(OP_ADD).opInt(OP_STORE_LOCAL, 2);
        i.opInt(OP_LOAD_LOCAL, 1).op(OP_RETURN);
    });
}

}  // namespace

TEST_F(InterpreterTest, ByReferenceArgumentsReachTheCallersVariable)
{
    // Top level: $g1 = f(5, $g2). In a function: g($x) { $y = 0; f($x, $y); return $y; }, $g3 = g(7).
    load(unitWith([](TestImage& i) {
        int f = addTenIntoSecond(i);
        int g = Shapes::function(i, {0}, [&] {
            // Slot 2 lies past g's single parameter, so this store makes the local $y. It is then
            // passed by reference: with $x = 7, f writes 17 into it, and g returns that.
            i.opInt(OP_PUSH_INT, 0).opInt(OP_STORE_LOCAL, 2);
            i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_LOAD_LOCAL, 2);
            Shapes::call(i, f, 2);
            // The 7 that f returned is dropped here; left in place, it would stay on the stack
            // under g's own result.
            i.op(OP_POP).opInt(OP_LOAD_LOCAL, 2).op(OP_RETURN);
        });
        i.opInt(OP_PUSH_INT, 5).opInt(OP_LOAD_GLOBAL, 2);
        Shapes::call(i, f, 2);
        i.opInt(OP_STORE_GLOBAL, 1);
        i.opInt(OP_PUSH_INT, 7);
        Shapes::call(i, g, 1);
        i.opInt(OP_STORE_GLOBAL, 3);
    }));
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 5) << "the local's value is returned, not a reference to a slot that is gone";
    EXPECT_EQ(global(2), 15);
    EXPECT_EQ(global(3), 17);
    // Once the run ends, each frame has been left and each pushed value consumed, so the depth and
    // the stack are back to zero.
    EXPECT_EQ(interpreter.callDepth, 0);
    EXPECT_EQ(interpreter.currentFrame, nullptr);
    EXPECT_EQ(interpreter.stack.count(), 0);
}

TEST_F(InterpreterTest, TheSameVariableTwiceByReferenceEndsWithTheLaterArgument)
{
    // function h(&$a, &$b) { $a = 1; $b = 2; }  h($g1, $g1);
    load(unitWith([](TestImage& i) {
        int h = Shapes::function(i, {1, 1}, [&] {
            // The stores follow the order of the parameters, 1 and then 2, and both lead to $g1,
            // which ends as 2. The body has no return, so the 0 that Shapes::function appends goes
            // to $g2.
            i.opInt(OP_PUSH_INT, 1).opInt(OP_STORE_LOCAL, 1).opInt(OP_PUSH_INT, 2).opInt(OP_STORE_LOCAL, 2);
        });
        i.opInt(OP_LOAD_GLOBAL, 1).opInt(OP_LOAD_GLOBAL, 1);
        Shapes::call(i, h, 2);
        i.opInt(OP_STORE_GLOBAL, 2);
    }));
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 2);
    EXPECT_EQ(global(2), 0) << "a function that ends without return gives 0";
}

TEST_F(InterpreterTest, BuiltinArgumentsPassByValueUnlessPlanned)
{
    // Both globals start as 5 and both builtins write to their argument. kSetTwo has a plan that
    // makes argument 1 a reference, so its 2 reaches $g2, while the 99 from kWriteArg is lost with
    // the copy.
    load(unitWith([](TestImage& i) {
        i.opInt(OP_PUSH_INT, 5).opInt(OP_STORE_GLOBAL, 1).opInt(OP_PUSH_INT, 5).opInt(OP_STORE_GLOBAL, 2);
        i.opInt(OP_LOAD_GLOBAL, 1);
        Shapes::callBuiltin(i, kWriteArg, 1);
        i.op(OP_POP).opInt(OP_LOAD_GLOBAL, 2);
        Shapes::callBuiltin(i, kSetTwo, 1);
        i.opInt(OP_STORE_GLOBAL, 3);
    }));
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 5) << "a builtin without a plan gets a copy";
    EXPECT_EQ(global(2), 2);
    EXPECT_EQ(globalText(3), "") << "the result cell starts null";
}

TEST_F(InterpreterTest, CallErrors)
{
    // The expected text is the middle of the message; the loop adds the prefix and the place,
    // which comes from the line record that unitWith writes.
    struct Case {
        const char* name;
        std::function<void(TestImage&)> body;
        const char* expected;
    } cases[] = {
        {"too many arguments",
         [](TestImage& i) {
             // The body can stay empty because the count is refused on entry: three values are
             // pushed for two parameters.
             int f = Shapes::function(i, {0, 0}, [] {});
             i.opInt(OP_PUSH_INT, 1).opInt(OP_PUSH_INT, 2).opInt(OP_PUSH_INT, 3);
             Shapes::call(i, f, 3);
         },
         "Invalid number of function arguments. Expected 2, actual 3"},
        {"a literal for a reference parameter",
         [](TestImage& i) {
             int f = Shapes::function(i, {1}, [] {});
             i.opInt(OP_PUSH_INT, 1);
             Shapes::call(i, f, 1);
         },
         "Invalid function argument 1. Must be a variable"},
        {"a literal for a planned reference",
         [](TestImage& i) {
             i.opInt(OP_PUSH_INT, 1);
             Shapes::callBuiltin(i, kSetTwo, 1);
         },
         "Invalid function argument 1. Must be a variable"},
        {"a planned builtin with two arguments",
         [](TestImage& i) {
             // Both arguments are variables, so the reference check has nothing to refuse and the
             // error must come from the planned count of 1.
             i.opInt(OP_LOAD_GLOBAL, 1).opInt(OP_LOAD_GLOBAL, 2);
             Shapes::callBuiltin(i, kSetTwo, 2);
         },
         "Invalid number of function arguments. Expected 1, actual 2"},
        {"return at the top level", [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).op(OP_RETURN); },
         "return outside a function call"},
        {"a builtin that no library registered", [](TestImage& i) { Shapes::callBuiltin(i, -5000, 0); },
         "unknown system function called"},
        {"builtin id -1", [](TestImage& i) { Shapes::callBuiltin(i, -1, 0); }, "unknown system function called"},
        {"builtin id 0", [](TestImage& i) { Shapes::callBuiltin(i, 0, 0); }, "unknown system function called"},
        {"a local reference as an argument at the top level",
         [](TestImage& i) {
             // No function is running at the top level, so slot 3 has no frame to refer to.
             i.opInt(OP_LOAD_LOCAL, 3);
             Shapes::callBuiltin(i, kEcho, 1);
         },
         "invalid local reference"},
    };
    for (const Case& c : cases) {
        load(unitWith(c.body));
        EXPECT_EQ(runToEnd(), rvRuntimeError) << c.name;
        EXPECT_EQ(message, std::string("Runtime Error: ") + c.expected + ", on line 1 of main.wlw") << c.name;
    }
}

TEST_F(InterpreterTest, ABuiltinThatRaisesChangesNoCallerVariable)
{
    // The plan for kSetTwo is inherited, so argument 1 is a reference to $g1. The override writes
    // 2 into it before raising, and $g1 must still be 7 afterwards: a write made before the error
    // may not reach the caller.
    struct Raising : TestInterpreter {
        ereturnvalue callBuiltin(std::int32_t id, sScriptArray& arguments, std::int32_t count,
                                 sScriptValue& result) override
        {
            arguments[1].setInt(2);
            raiseBuiltinError("setTwo", "failed");
            return TestInterpreter::callBuiltin(id, arguments, count, result);
        }
    } raising;
    load(unitWith([](TestImage& i) {
        i.opInt(OP_PUSH_INT, 7).opInt(OP_STORE_GLOBAL, 1).opInt(OP_LOAD_GLOBAL, 1);
        Shapes::callBuiltin(i, kSetTwo, 1);
    }));
    raising.attachProgram(&program);
    EXPECT_EQ(raising.runToEnd(message), rvRuntimeError);
    EXPECT_EQ(raising.globals.at(1).asInt(), 7);
}

TEST_F(InterpreterTest, DeepRecursionEndsWithTheNestingLimit)
{
    // function r($n) { return r($n + 1); } r(0): a frame per call, on the heap.
    load(unitWith([](TestImage& i) {
        // Written out by hand because the body calls its own entry, and Shapes::function hands out
        // that label only after the body is written.
        int over = i.newLabel();
        int entry = i.newLabel();
        i.toLabel(OP_JUMP, over).place(entry).opInt(OP_PUSH_INT, 0).opInt(OP_ENTER, 1);
        i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 1).op(OP_ADD);
        Shapes::call(i, entry, 1);
        i.op(OP_RETURN).opInt(OP_PUSH_INT, 0).op(OP_RETURN).place(over).opInt(OP_PUSH_INT, 0);
        Shapes::call(i, entry, 1);
    }));
    EXPECT_EQ(runToEnd(), rvRuntimeError);
    EXPECT_EQ(message, "Runtime Error: max nested function calls exceeded, on line 1 of main.wlw");
    // The depth stays where the refused call left it, since the error ends the run without
    // unwinding the frames.
    EXPECT_EQ(interpreter.callDepth, 1000001);
    // Memory still below its limit shows that the nesting limit, not the budget, stopped the
    // recursion.
    EXPECT_LT(interpreter.memoryBudget().used(), interpreter.memoryBudget().limit());
    // Attaching again deletes the frames and credits what they cost.
    interpreter.attachProgram(&program);
    EXPECT_EQ(interpreter.callDepth, 0);
    EXPECT_TRUE(interpreter.frames.empty());
}

TEST_F(InterpreterTest, FramesAreReusedByLaterCalls)
{
    // A loop calling f($g1, $g2) 50 times: after the first call nothing more is charged.
    load(unitWith([](TestImage& i) {
        // The first argument is the loop counter $g3, which starts null and counts as 0. The last
        // turn passes 49, so $g2 ends as 49 + 10 = 59.
        int f = addTenIntoSecond(i);
        int top = i.newLabel();
        int done = i.newLabel();
        i.place(top).opInt(OP_LOAD_GLOBAL, 3).opInt(OP_PUSH_INT, 50).op(OP_LT).toLabel(OP_JUMP_FALSE, done);
        i.opInt(OP_LOAD_GLOBAL, 3).opInt(OP_LOAD_GLOBAL, 2);
        Shapes::call(i, f, 2);
        i.op(OP_POP).opInt(OP_LOAD_GLOBAL, 3).opInt(OP_PUSH_INT, 1).op(OP_ADD).opInt(OP_STORE_GLOBAL, 3);
        i.toLabel(OP_JUMP, top).place(done);
    }));
    // One turn of the loop takes 23 instructions, so a budget of 40 stops in the second turn, when
    // the first call has already made its frame and its cost is in the budget.
    EXPECT_EQ(slice(40, true), rvIncomplete);
    std::int64_t used = interpreter.memoryBudget().used();
    EXPECT_EQ(interpreter.frames.size(), 1u);
    // Passing false continues from where the first slice stopped; starting over would not show the
    // kept frame being used by the remaining calls.
    EXPECT_EQ(slice(100000, false), rvOK) << message;
    EXPECT_EQ(global(2), 59);
    EXPECT_EQ(interpreter.frames.size(), 1u);
    EXPECT_EQ(interpreter.memoryBudget().used(), used);
}

TEST_F(InterpreterTest, ASumReturnedGivesWhatTheStepsGive)
{
    // function f($a, $b) { return $a + $b; }; $g1 = f(A, B) (the add and the
    // return taken at once when both are ints and nothing is copied back)
    // against $g2 = A + B; run whole and sliced one instruction at a time, which
    // must count the same.
    struct Case {
        std::int32_t a;
        const char* text;  // B as a string when not null
        // Ignored when text is set, as in the case of -7 and "4", which gives -3.
        std::int32_t b;
        // Gives $b mode 1, so the return has a reference to deal with and must go step by step.
        bool secondByReference;
    };
    const Case cases[] = {
        {2, nullptr, 3, false},
        {2147483647, nullptr, 1, false},
        {-7, "4", 0, false},
        {5, nullptr, 6, true},
    };
    for (const Case& c : cases) {
        auto pushB = [&](TestImage& i) {
            if (c.text)
                i.opString(OP_PUSH_STRING, c.text);
            else
                i.opInt(OP_PUSH_INT, c.b);
        };
        load(unitWith([&](TestImage& i) {
            int f = Shapes::function(i, {0, c.secondByReference ? 1 : 0}, [&] {
                i.opInt(OP_LOAD_LOCAL, 1).opInt(OP_LOAD_LOCAL, 2).op(OP_ADD).op(OP_RETURN);
            });
            // B goes through $g3 because a reference parameter accepts a variable but no constant;
            // the same image then serves both modes.
            pushB(i);
            i.opInt(OP_STORE_GLOBAL, 3);
            i.opInt(OP_PUSH_INT, c.a).opInt(OP_LOAD_GLOBAL, 3);
            Shapes::call(i, f, 2);
            i.opInt(OP_STORE_GLOBAL, 1);
            // The same sum without a call, as the value to compare with. For 2147483647 + 1 both
            // sides must wrap around alike.
            i.opInt(OP_PUSH_INT, c.a);
            pushB(i);
            i.op(OP_ADD).opInt(OP_STORE_GLOBAL, 2);
        }));
        ASSERT_EQ(runToEnd(), rvOK) << message;
        const std::int32_t whole = interpreter.instructionCount;
        EXPECT_EQ(global(1), global(2)) << c.a;
        // Set to zero by hand so that the sliced run's count can be compared with that of the
        // whole run.
        interpreter.instructionCount = 0;
        EXPECT_EQ(interpreter.callDepth, 0);
        ereturnvalue r = rvIncomplete;
        // Only the first slice starts the program from its beginning. Were each one to do so, the
        // run would never get past its first instruction and the loop would not end.
        for (bool first = true; r == rvIncomplete; first = false)
            r = slice(1, first);
        EXPECT_EQ(r, rvOK) << message;
        EXPECT_EQ(interpreter.instructionCount, whole) << c.a;
        EXPECT_EQ(global(1), global(2)) << c.a;
    }
}
