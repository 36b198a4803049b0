#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/bytecode.h"
#include "script/compiler.h"
#include "script/script_array.h"
#include "script/script_program.h"
#include "serverscript/server_interpreter.h"
#include "tests/script/image_writer.h"

// Builtin calls run through a server interpreter the way compiled code makes
// them: the arguments pushed, then opcode 5 with the count, each result stored
// in a global. An argument "&N" passes global N by reference, "#N" the int N,
// anything else the text itself.
struct BuiltinCall {
    std::int32_t id;
    std::vector<std::string> arguments;
};

class BuiltinScript {
public:
    // The first call's result lands in global resultSlot, the next one above it.
    static constexpr std::int32_t resultSlot = 10;

    ereturnvalue run(const std::vector<BuiltinCall>& calls)
    {
        TestImage image;
        image.unit(1).line(1, 1);
        std::int32_t slot = resultSlot;
        for (const BuiltinCall& call : calls) {
            for (const std::string& argument : call.arguments) {
                if (!argument.empty() && argument[0] == '&')
                    image.opInt(OP_LOAD_GLOBAL, std::stoi(argument.substr(1)));
                else if (!argument.empty() && argument[0] == '#')
                    image.opInt(OP_PUSH_INT, std::stoi(argument.substr(1)));
                else
                    image.opString(OP_PUSH_STRING, argument);
            }
            image.opInt(OP_PUSH_INT, static_cast<std::int32_t>(call.arguments.size()));
            image.opInt(OP_CALL_BUILTIN, call.id).opInt(OP_STORE_GLOBAL, slot++);
        }
        image.endUnit();
        sXPByteBuffer buffer;
        buffer.appendString(image.text());
        program.setUnitName(1, "main.wlw");
        if (program.load(buffer) != rvOK)
            return rvError;
        interpreter.attachProgram(&program);
        message.clear();
        return interpreter.runToEnd(message);
    }

    // Compiles one unit of source with this interpreter's builtins and runs it
    // to its end; a compile error gives 15 and its text in message. Globals
    // take slots in the order the source first names them, from 1.
    ereturnvalue runSource(const std::string& source)
    {
        std::vector<sXPByteBuffer> sources(1);
        sources[0].assignString(source);
        std::vector<sXPByteBuffer> errors(1);
        std::vector<std::int32_t> lines;
        std::vector<std::string> files;
        ereturnvalue compiled = sScriptCompiler::instance().compile(&interpreter, &program, {1}, {1}, {1}, sources,
                                                                    errors, lines, files, "/scripts/main.wlw");
        message = errors[0].view();
        if (compiled != rvOK)
            return compiled;
        interpreter.attachProgram(&program);
        message.clear();
        return interpreter.runToEnd(message);
    }

    // What the first unit wrote.
    std::string output() { return program.unitCount() > 0 ? std::string(program.outputAt(0)->view()) : ""; }

    // The result of one call alone, or the runtime error's text.
    std::string result(std::int32_t id, const std::vector<std::string>& arguments)
    {
        return run({{id, arguments}}) == rvOK ? show(resultSlot) : message;
    }

    // A global as a test reads it: ints bare, texts in single quotes, arrays
    // as [a,b], null as "null".
    std::string show(std::int32_t slot)
    {
        if (slot >= interpreter.globals.count())
            return "null";
        return showValue(interpreter.globals[slot]);
    }

    static std::string showValue(const sScriptValue& value)
    {
        if (value.type() == TYPE_ARRAY) {
            const sScriptArray* array = value.array();
            std::string out = "[";
            if (!array)
                return out + "]";
            for (int i = 0; i < array->count(); ++i)
                out += (i ? "," : "") + showValue((*array)[i]);
            return out + "]";
        }
        if (value.isString())
            return "'" + std::string(value.text()) + "'";
        if (value.isNull())
            return "null";
        return value.textForm();
    }

    sScriptProgram program;
    sScriptServerInterpreter interpreter;
    std::string message;
};
