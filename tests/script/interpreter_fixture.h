#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/byte_buffer.h"
#include "script/interpreter.h"
#include "script/script_program.h"
#include "tests/script/image_writer.h"

// A program loaded from a hand-made image and an interpreter attached to it,
// with the unit-name id 1 naming "main.wlw".
class InterpreterTest : public ::testing::Test {
protected:
    void load(const TestImage& image)
    {
        sXPByteBuffer bytes;
        bytes.appendString(image.text());
        program.setUnitName(1, "main.wlw");
        ASSERT_EQ(program.load(bytes), rvOK);
        interpreter.attachProgram(&program);
    }
    // Runs the loaded image to its end; the message of a failure lands in message.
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
    // The integer in a global slot after the run.
    std::int32_t global(std::int32_t slot) { return interpreter.globals.at(static_cast<std::uint32_t>(slot)).asInt(); }
    std::string globalText(std::int32_t slot)
    {
        return interpreter.globals.at(static_cast<std::uint32_t>(slot)).textForm();
    }

    sScriptProgram program;
    sScriptInterpreter interpreter;
    std::string message;
};
