/*
 * Builds small bytecode images by hand and checks how the interpreter ends a run that cannot go
 * on: damaged operands, variable slots below one, a spent memory budget, too many instructions, or
 * a request to stop. A body is wrapped in a unit, loaded, and run either to the end or in slices,
 * and then the return code and the message are compared. Limits, counters and the abort flag are
 * set after the load, on the interpreter that is about to run.
 */
#include "tests/script/interpreter_fixture.h"

#include <chrono>
#include <thread>

#include "tests/foundation/thread_fixture.h"

namespace {

// A function entry that only a corrupt image has: called with no arguments.
std::function<void(TestImage&)> calledEntry(const std::function<void(TestImage&)>& entryCode)
{
    // The entry code is captured by value because the returned function is kept in a case table
    // and runs long after this call has ended.
    return [entryCode](TestImage& i) {
        int over = i.newLabel();
        int entry = i.newLabel();
        // Straight-line execution jumps over the entry, so its code is reached through the call at
        // the end and has the call frame that code at the top level lacks.
        i.toLabel(OP_JUMP, over).place(entry);
        entryCode(i);
        // This return of 0 closes the function for entry code that does not end the run by itself.
        i.opInt(OP_PUSH_INT, 0).op(OP_RETURN).place(over);
        Shapes::call(i, entry, 0);
    };
}

}  // namespace

TEST_F(InterpreterTest, CorruptCodeEndsTheRunWithAnError)
{
    const std::string corrupt = "corrupt script, operand not recognized";
    // Each body breaks one thing and supplies the rest, so the error can be pinned to that one
    // thing. The conditional jump, for example, gets its condition pushed first, so it is the
    // target that is refused and not an empty stack.
    struct Case {
        const char* name;
        // Counts are tried on both sides of the valid range. A parameter count of -1 is an invalid
        // call and an argument count of -3 an unexpected value, while 0x7FFFFFFF has a valid sign
        // and is caught as a stack underflow, because the stack holds nowhere near that many
        // values.
        std::function<void(TestImage&)> body;
        std::string expected;
    } cases[] = {
        {"opcode 255", [](TestImage& i) { i.op(OP_INVALID); }, corrupt},
        {"reserved opcode 50", [](TestImage& i) { i.op(OP_RESERVED_50); }, corrupt},
        {"unlisted opcodes", [](TestImage& i) { i.op(0); }, corrupt},
        {"unlisted opcode 200", [](TestImage& i) { i.op(200); }, corrupt},
        {"a cut int operand", [](TestImage& i) { i.op(OP_PUSH_INT).raw("\x01\x02"); }, corrupt},
        {"a string without its NUL", [](TestImage& i) { i.op(OP_PUSH_STRING).raw("abc"); }, corrupt},
        {"a cut double", [](TestImage& i) { i.op(OP_PUSH_FLOAT).raw("\x01\x02\x03"); }, corrupt},
        {"a cut label name", [](TestImage& i) { i.op(OP_LABEL_NAME).raw("L"); }, corrupt},
        {"a jump before the code", [](TestImage& i) { i.opInt(OP_JUMP, -1000); },
         "corrupt script, jump before the start of the code"},
        {"a conditional jump before the code", [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_JUMP_FALSE, -2147483647 - 1); },
         "corrupt script, jump before the start of the code"},
        {"a call before the code", [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_CALL, -100); },
         "corrupt script, jump before the start of the code"},
        {"a local element read at the top level", [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_LOAD_LOCAL_ELEMENT, 1); },
         "invalid local reference"},
        {"a local store at the top level", [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_STORE_LOCAL, 1); },
         "invalid pop local "},
        {"a local element store at the top level",
         [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_PUSH_INT, 0).opInt(OP_STORE_LOCAL_ELEMENT, 1); },
         "invalid pop local "},
        {"a local reference used at the top level", [](TestImage& i) { i.opInt(OP_LOAD_LOCAL, 2).op(OP_NOT); },
         "invalid local reference"},
        {"function entry at the top level", [](TestImage& i) { i.opInt(OP_ENTER, 0); }, "invalid function call"},
        {"a negative parameter count", calledEntry([](TestImage& i) { i.opInt(OP_ENTER, -1); }),
         "invalid function call"},
        {"a huge parameter count", calledEntry([](TestImage& i) { i.opInt(OP_ENTER, 0x7FFFFFFF); }),
         "stack underflow"},
        {"a mode that is no int",
         calledEntry([](TestImage& i) { i.opString(OP_PUSH_STRING, "1").opInt(OP_ENTER, 1); }),
         "invalid function call"},
        {"no argument count", [](TestImage& i) { i.opInt(OP_CALL_BUILTIN, kEcho); }, "stack underflow"},
        {"an argument count that is no int",
         [](TestImage& i) { i.opString(OP_PUSH_STRING, "1").opInt(OP_CALL_BUILTIN, kEcho); }, "unexpected value"},
        {"a negative argument count", [](TestImage& i) { Shapes::callBuiltin(i, kEcho, -3); }, "unexpected value"},
        {"a huge argument count", [](TestImage& i) { Shapes::callBuiltin(i, kEcho, 0x7FFFFFFF); }, "stack underflow"},
        {"a return without a value", calledEntry([](TestImage& i) { i.opInt(OP_ENTER, 0).op(OP_RETURN); }),
         "stack underflow"},
    };
    for (const Case& c : cases) {
        load(unitWith(c.body));
        EXPECT_EQ(runToEnd(), rvRuntimeError) << c.name;
        // The place in the message comes from the line record that stands ahead of the body, so
        // even an unreadable opcode is reported with its line.
        EXPECT_EQ(message, "Runtime Error: " + c.expected + ", on line 1 of main.wlw") << c.name;
    }
}

TEST_F(InterpreterTest, VariableSlotsBelowOneAreCorrupt)
{
    // The loop relies on the variable opcodes having consecutive numbers; one added inside this
    // range is tested without further change.
    for (std::uint8_t op = OP_STORE_LOCAL; op <= OP_LOAD_GLOBAL_ELEMENT; ++op) {
        for (std::int32_t slot : {0, -1, -2147483647 - 1}) {
            load(unitWith([&](TestImage& i) {
                // Two pushed values are enough even for an element store, which takes a value and
                // an index, so the slot is the one thing wrong. The local opcodes run at the top
                // level here and still report a corrupt operand, where slot 1 gives a local error:
                // the slot's range is checked first.
                i.opInt(OP_PUSH_INT, 0).opInt(OP_PUSH_INT, 0).opInt(op, slot);
            }));
            EXPECT_EQ(runToEnd(), rvRuntimeError) << int(op) << " " << slot;
            EXPECT_EQ(message, "Runtime Error: corrupt script, operand not recognized, on line 1 of main.wlw");
        }
    }
}

// The runs the loop takes at once never take in an instruction with such a slot.
TEST_F(InterpreterTest, FusedRunsWithASlotBelowOneAreCorrupt)
{
    // In the two element stores the slot of 0 is first that of the array and then that of the
    // index variable, so a check on just one of them would let the other through.
    const std::function<void(TestImage&)> bodies[] = {
        [](TestImage& i) { i.opString(OP_PUSH_STRING, "a").opInt(OP_LOAD_GLOBAL, 0).op(OP_CONCAT); },
        [](TestImage& i) { i.opInt(OP_LOAD_GLOBAL, 0).opString(OP_PUSH_STRING, "a").op(OP_CONCAT); },
        [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_LOAD_GLOBAL, 1).opInt(OP_STORE_GLOBAL_ELEMENT, 0); },
        [](TestImage& i) { i.opInt(OP_PUSH_INT, 0).opInt(OP_LOAD_GLOBAL, 0).opInt(OP_STORE_GLOBAL_ELEMENT, 1); },
        [](TestImage& i) {
            // The first load already ends the run, so the jump at the end is not reached; it is
            // there to give the code the shape of a counting loop.
            i.opInt(OP_LOAD_GLOBAL, 0).opInt(OP_PUSH_INT, 1).op(OP_ADD).opInt(OP_STORE_GLOBAL, 0).opInt(OP_JUMP, -20);
        },
    };
    for (const auto& body : bodies) {
        load(unitWith(body));
        EXPECT_EQ(runToEnd(), rvRuntimeError);
        EXPECT_EQ(message, "Runtime Error: corrupt script, operand not recognized, on line 1 of main.wlw");
    }
}

TEST_F(InterpreterTest, AGrowingVariableArrayNeverInvalidatesAResolvedOperand)
{
    // $a = 5; $c = $zz + $a; $d = $a . $far; $yy = $a; $ww[0] = $a, with $zz, $far, $yy and $ww
    // hundreds of cells past the end: at the top level (globals) and in a function (locals).
    for (bool inFunction : {false, true}) {
        std::uint8_t loadOp = inFunction ? OP_LOAD_LOCAL : OP_LOAD_GLOBAL;
        std::uint8_t store = inFunction ? OP_STORE_LOCAL : OP_STORE_GLOBAL;
        std::uint8_t storeElement = inFunction ? OP_STORE_LOCAL_ELEMENT : OP_STORE_GLOBAL_ELEMENT;
        auto body = [&](TestImage& i) {
            // Slots: $a is 1, $c 2, $d 3, $zz 700, $far 1500, $yy 2500 and $ww 3500. Each far slot
            // lies beyond all those used before it, so each one makes the array grow again.
            i.opInt(OP_PUSH_INT, 5).opInt(store, 1);
            // The far, unset operand comes first here, giving 0 + 5 = 5.
            i.opInt(loadOp, 700).opInt(loadOp, 1).op(OP_ADD).opInt(store, 2);
            // Here cell 1 is resolved before slot 1500 makes the array grow. A pointer kept to
            // cell 1 across that growth would point into the old block.
            i.opInt(loadOp, 1).opInt(loadOp, 1500).op(OP_CONCAT).opInt(store, 3);
            // A plain store has the same hazard: its source is cell 1 and its target forces the
            // growth.
            i.opInt(loadOp, 1).opInt(store, 2500);
            i.opInt(loadOp, 1).opInt(OP_PUSH_INT, 0).opInt(storeElement, 3500);
            // $c, $d, $yy and $ww[0] each read as 5, so joining them gives 5555, and one stale
            // read is enough to spoil the text.
            i.opInt(loadOp, 2).opInt(loadOp, 3).op(OP_CONCAT).opInt(loadOp, 2500).op(OP_CONCAT).opInt(OP_PUSH_INT, 0);
            i.opInt(inFunction ? OP_LOAD_LOCAL_ELEMENT : OP_LOAD_GLOBAL_ELEMENT, 3500).op(OP_CONCAT);
        };
        load(unitWith([&](TestImage& i) {
            if (inFunction) {
                int f = Shapes::function(i, {}, [&] {
                    body(i);
                    // The return hands the joined text back as the value of the call, so both
                    // variants leave it on the stack for the store into global 9000.
                    i.op(OP_RETURN);
                });
                Shapes::call(i, f, 0);
            } else {
                body(i);
            }
            i.opInt(OP_STORE_GLOBAL, 9000);
        }));
        EXPECT_EQ(runToEnd(), rvOK) << message;
        EXPECT_EQ(globalText(9000), "5555") << (inFunction ? "in a function" : "at the top level");
    }
}

TEST_F(InterpreterTest, TheMemoryBudgetEndsARunWithMemAlloc)
{
    // Pushing for ever under a budget of 1 MiB.
    TestImage pushes;
    pushes.unit(1);
    int top = pushes.newLabel();
    // The loop has no exit and pops nothing, so the growing stack must use up the budget.
    pushes.place(top).opInt(OP_PUSH_INT, 1).toLabel(OP_JUMP, top).endUnit();
    load(pushes);
    interpreter.setMemoryLimit(1 << 20);
    EXPECT_EQ(runToEnd(), rvMemAlloc);
    EXPECT_LE(interpreter.memoryBudget().used(), 1 << 20);

    // A global at slot 0x6FFFFFFF, under the default budget.
    sScriptInterpreter other;
    // Even at one byte a cell, 1879048191 cells would not fit into the default 268435456 bytes.
    load(unitWith([](TestImage& i) { i.opInt(OP_LOAD_GLOBAL, 0x6FFFFFFF).opInt(OP_PUSH_INT, 1).op(OP_ADD); }));
    interpreter.setMemoryLimit(sScriptMemoryBudget::kDefaultLimit);
    EXPECT_EQ(runToEnd(), rvMemAlloc);
    // Running out of memory is told by the return code alone, without a message.
    EXPECT_EQ(message, "");
    EXPECT_EQ(interpreter.memoryBudget().limit(), std::int64_t{256} << 20);

    // Neither touched another run.
    other.attachProgram(&program);
    // The same interpreter is used again here: after a failed run, a new load is enough to make it
    // work.
    load(unitWith([](TestImage& i) { i.opInt(OP_PUSH_INT, 3).opInt(OP_STORE_GLOBAL, 1); }));
    EXPECT_EQ(runToEnd(), rvOK);
    EXPECT_EQ(global(1), 3);
}

TEST_F(InterpreterTest, TheInstructionLimitCountsOverRunsSinceAttach)
{
    struct Case {
        std::int32_t countBefore;
        int instructions;  // the unit marker, the line record, then pops
        ereturnvalue expected;
    } cases[] = {
        {0x70000000 - 2, 2, rvOK},
        {0x70000000 - 2, 3, rvRuntimeError},
        {0x70000000, 2, rvRuntimeError},
    };
    for (const Case& c : cases) {
        load(unitWith([&](TestImage& i) {
            // Counting starts at 2 because the unit marker and the line record are instructions
            // too. The pops find an empty stack, which is allowed.
            for (int k = 2; k < c.instructions; ++k)
                i.op(OP_POP);
        }));
        // This must follow the load. The run adds to the count it finds: 0x70000000 - 2 plus 2
        // lands exactly on the limit and passes, and a third instruction goes over it.
        interpreter.instructionCount = c.countBefore;
        EXPECT_EQ(runToEnd(), c.expected) << c.countBefore << " + " << c.instructions;
        if (c.expected != rvOK) {
            EXPECT_EQ(message.rfind("Runtime Error: maximum instructions exceeded", 0), 0u) << message;
        }
    }
    // Also when it falls in a later slice.
    load(unitWith([](TestImage& i) { i.op(OP_POP).op(OP_POP).op(OP_POP); }));
    // The first slice brings the count to 0x70000000 - 1. In the second, one pop reaches the limit
    // and the next one crosses it, and that last one is counted as well, hence 0x70000001.
    interpreter.instructionCount = 0x70000000 - 3;
    EXPECT_EQ(slice(2, true), rvIncomplete);
    EXPECT_EQ(slice(2, false), rvRuntimeError);
    EXPECT_EQ(interpreter.instructionCount, 0x70000001);
}

TEST_F(InterpreterTest, ALoopingRunEndsSoonAfterItsThreadIsAskedToStop)
{
    TestImage image;
    image.unit(1).line(1, 2);
    int top = image.newLabel();
    image.place(top).toLabel(OP_JUMP, top).endUnit();
    load(image);
    std::atomic<bool> running{false};
    ereturnvalue result = rvUnknown;
    TestThread thread([&](TestThread&) {
        running = true;
        result = interpreter.runToEnd(message);
        return result;
    });
    ASSERT_EQ(thread.start(), rvOK);
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag is raised just before the run begins, so this pause gives the loop time to get
    // going before the stop is asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(thread.requestStop(), rvOK);
    // The wait is bounded, so a run that ignores the request is reported by the time check below
    // and does not keep this loop waiting for ever.
    while (thread.getState() != threadEnded &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::milliseconds(100));
    // The result and the message are written by the thread without a lock, so they are read only
    // after it was stopped.
    thread.stop();
    EXPECT_EQ(result, rvRuntimeError);
    EXPECT_EQ(message, "Runtime Error: script stopped: the server is stopping, on line 2 of main.wlw");
}

TEST_F(InterpreterTest, AnOwnersAbortFlagStopsARunToTheEndButNotASlice)
{
    TestImage image;
    image.unit(1);
    int top = image.newLabel();
    image.place(top).toLabel(OP_JUMP, top).endUnit();
    load(image);
    std::atomic<bool> abort{true};
    interpreter.setAbortFlag(&abort);
    // The flag is already set, yet the slice uses its whole budget.
    EXPECT_EQ(slice(5000, true), rvIncomplete);
    EXPECT_EQ(runToEnd(), rvRuntimeError);
    EXPECT_EQ(message, "Runtime Error: script stopped: the server is stopping");
    // The count goes on from the slice's 5000, so the run to the end may take at most 1024 more
    // instructions before it notices the flag.
    EXPECT_LE(interpreter.instructionCount, 5000 + 1024);
}
