#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/bytecode.h"
#include "script/interpreter.h"
#include "script/script_program.h"
#include "tests/script/image_writer.h"

// Builtin ids of the test interpreter (the ids of real builtins do not matter here).
enum : std::int32_t {
    kSetTwo = -100,      // plan: one argument by reference; sets it to 2
    kYield = -101,       // returns 16
    kWait = -102,        // starts wait 7: pendingWait 7, result -5, returns 37
    kEcho = -103,        // appends the text of every argument to the output
    kWriteArg = -104,    // no plan: writes 99 into argument 1
    kMisuse = -105,      // raises the builtin error
    kCountError = -106,  // raises the count error (expected 1)
    kFail = -107,        // returns 2 without raising
    kExitNow = -108,     // sets finished, as redirect does
};

// An interpreter with the builtins above and a scripted answer for testWait.
class TestInterpreter : public sScriptInterpreter {
public:
    void argumentPlan(std::int32_t id, sScriptCallFrame& frame, std::int32_t& plannedCount) override
    {
        if (id == kSetTwo) {
            addArgumentMode(frame, 1);
            plannedCount = 1;
        }
    }
    ereturnvalue callBuiltin(std::int32_t id, sScriptArray& arguments, std::int32_t count,
                             sScriptValue& result) override
    {
        switch (id) {
        case kSetTwo: arguments[1].setInt(2); return rvOK;
        case kYield: return rvIncomplete;
        case kWait:
            pendingWait = 7;
            result.setInt(-5);
            return rvWait;
        case kEcho:
            for (int i = 1; i <= count; ++i)
                output->appendString(arguments[i].textForm());
            result.setInt(count);
            return rvOK;
        case kWriteArg: arguments[1].setInt(99); return rvOK;
        case kMisuse: raiseBuiltinError("misuse", "Wait function called in a stand alone script");
        case kCountError: raiseArgCountError("strcmp", 2, count, false);
        case kFail: return rvError;
        case kExitNow: finished = true; return rvOK;
        default: return sScriptInterpreter::callBuiltin(id, arguments, count, result);
        }
    }
    ereturnvalue testWait(std::int32_t waitId) override
    {
        waitsAsked.push_back(waitId);
        return waitAnswer;
    }

    ereturnvalue waitAnswer = rvNotFound;
    std::vector<std::int32_t> waitsAsked;
};

// Helpers that write the code shapes of the code generator into a TestImage.
struct Shapes {
    // A function definition: the jump over it, one mode push per parameter
    // (last first), OP_ENTER, the body, and the implicit return of 0. Returns
    // the label of the entry.
    static int function(TestImage& image, std::initializer_list<int> modes, const std::function<void()>& body)
    {
        int over = image.newLabel();
        int entry = image.newLabel();
        image.toLabel(OP_JUMP, over).place(entry);
        std::vector<int> list(modes);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            image.opInt(OP_PUSH_INT, *it);
        image.opInt(OP_ENTER, static_cast<std::int32_t>(list.size()));
        body();
        image.opInt(OP_PUSH_INT, 0).op(OP_RETURN).place(over);
        return entry;
    }
    // The count and the call of a script function whose arguments were pushed.
    static void call(TestImage& image, int entry, int argumentCount)
    {
        image.opInt(OP_PUSH_INT, argumentCount).toLabel(OP_CALL, entry);
    }
    static void callBuiltin(TestImage& image, std::int32_t id, int argumentCount)
    {
        image.opInt(OP_PUSH_INT, argumentCount).opInt(OP_CALL_BUILTIN, id);
    }
};

// A program loaded from a hand-made image and an interpreter attached to it;
// the unit-name id 1 names "main.wlw".
class InterpreterTest : public ::testing::Test {
protected:
    void load(const TestImage& image) { loadBytes(image.text()); }
    void loadBytes(const std::string& bytes)
    {
        sXPByteBuffer buffer;
        buffer.appendString(bytes);
        program.setUnitName(1, "main.wlw");
        ASSERT_EQ(program.load(buffer), rvOK);
        interpreter.attachProgram(&program);
    }
    // One unit block around the given body.
    static TestImage unitWith(const std::function<void(TestImage&)>& body)
    {
        TestImage image;
        image.unit(1).line(1, 1);
        body(image);
        image.endUnit();
        return image;
    }
    ereturnvalue runToEnd()
    {
        message.clear();
        return interpreter.runToEnd(message);
    }
    ereturnvalue slice(std::int32_t budget, bool fromStart)
    {
        message.clear();
        return interpreter.run(message, budget, fromStart);
    }
    std::int32_t global(std::int32_t slot) { return interpreter.globals.at(static_cast<std::uint32_t>(slot)).asInt(); }
    std::string globalText(std::int32_t slot)
    {
        return interpreter.globals.at(static_cast<std::uint32_t>(slot)).textForm();
    }
    std::string unitOutput(std::int32_t unitId)
    {
        sXPByteBuffer* out = program.unitOutput(unitId);
        return out ? std::string(out->view()) : std::string("<none>");
    }

    sScriptProgram program;
    TestInterpreter interpreter;
    std::string message;
};
