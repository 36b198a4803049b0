#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_program.h"

// The one builtin of the compile tests: appends the text of each argument to
// the current unit's output and returns the argument count.
constexpr std::int32_t kTestEchoId = -200;

class EchoInterpreter : public sScriptInterpreter {
public:
    ereturnvalue registerBuiltins(sScriptAssembler& assembler) override
    {
        assembler.registerBuiltin(kTestEchoId, "echo");
        return rvOK;
    }
    ereturnvalue callBuiltin(std::int32_t id, sScriptArray& arguments, std::int32_t count,
                             sScriptValue& result) override
    {
        if (id != kTestEchoId)
            return sScriptInterpreter::callBuiltin(id, arguments, count, result);
        for (int i = 1; i <= count; ++i)
            program->appendOutput(*output, arguments[i].textForm());
        result.setInt(count);
        return rvOK;
    }
};

// What a compile of some units gave: the result and each unit's error output,
// error line and error file.
struct CompileOutcome {
    int result = 0;
    std::vector<std::string> errors;
    std::vector<std::int32_t> lines;
    std::vector<std::string> files;
};

// The units of one script, compiled by the process-wide compiler into a
// program that the echo interpreter runs. Unit ids are 1, 2, ...; every unit
// begins on line 1 unless first lines are given.
class CompileFixture : public ::testing::Test {
protected:
    static constexpr const char* kScriptPath = "/scripts/main.wlw";

    CompileOutcome compileUnits(const std::vector<std::string>& texts, std::vector<std::int32_t> firstLines = {},
                                const std::string& path = kScriptPath, std::vector<std::uint8_t> runFlags = {})
    {
        const std::size_t n = texts.size();
        firstLines.resize(n, 1);
        runFlags.resize(n, 1);
        std::vector<std::int32_t> ids;
        std::vector<sXPByteBuffer> sources(n), errors(n);
        for (std::size_t i = 0; i < n; ++i) {
            ids.push_back(static_cast<std::int32_t>(i + 1));
            sources[i].assignString(texts[i]);
        }
        CompileOutcome outcome;
        outcome.result = sScriptCompiler::instance().compile(builtins, &program, firstLines, ids, runFlags,
                                                             sources, errors, outcome.lines,
                                                             outcome.files, path);
        for (const sXPByteBuffer& error : errors)
            outcome.errors.emplace_back(error.view());
        return outcome;
    }

    // Compiles one unit that must compile.
    void compileOk(const std::string& text)
    {
        const CompileOutcome outcome = compileUnits({text});
        ASSERT_EQ(outcome.result, rvOK) << text << "\n" << outcome.errors[0];
    }

    // Runs the compiled program to its end: the units' outputs joined by '|',
    // or the failure's message.
    std::string runProgram()
    {
        interpreter.attachProgram(&program);
        std::string message;
        if (interpreter.runToEnd(message) != rvOK)
            return "failed: " + message;
        std::string out;
        for (int i = 0; i < program.unitCount(); ++i) {
            if (i > 0)
                out += '|';
            out += program.outputAt(i)->view();
        }
        return out;
    }

    // The image as a listing, one instruction per word: "op" or "op:operand";
    // line records as "9:file.line"; strings in double quotes; jump targets
    // as "->index" of the instruction in the listing, or "->end".
    std::string listing()
    {
        struct Instruction {
            int at;
            std::uint8_t opcode;
            std::string operand;
            std::int64_t target = -1;
        };
        std::vector<Instruction> list;
        const sXPByteBuffer& code = program.code();
        const auto* bytes = reinterpret_cast<const unsigned char*>(code.data());
        int at = 0;
        while (at < code.size()) {
            Instruction in{at, bytes[at], {}};
            ++at;
            if (opcodeHasOperand(in.opcode)) {
                switch (opcodeOperandKind(in.opcode)) {
                case OPERAND_INT: {
                    std::int32_t value;
                    std::memcpy(&value, bytes + at, 4);
                    at += 4;
                    if (in.opcode == OP_LINE)
                        in.operand = std::to_string(lineRecordFile(value)) + "." + std::to_string(lineRecordLine(value));
                    else if (isJumpOpcode(in.opcode) || in.opcode == OP_CALL)
                        in.target = at + static_cast<std::int64_t>(value);
                    else
                        in.operand = std::to_string(value);
                    break;
                }
                case OPERAND_DOUBLE: {
                    double value;
                    std::memcpy(&value, bytes + at, 8);
                    at += 8;
                    in.operand = std::to_string(value);
                    in.operand.erase(in.operand.find_last_not_of('0') + 1);
                    break;
                }
                case OPERAND_STRING: {
                    const std::string text(reinterpret_cast<const char*>(bytes + at));
                    at += static_cast<int>(text.size()) + 1;
                    in.operand = '"' + text + '"';
                    break;
                }
                }
            }
            list.push_back(in);
        }
        std::string out;
        for (const Instruction& in : list) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(in.opcode);
            if (!in.operand.empty())
                out += ":" + in.operand;
            if (in.target < 0)
                continue;
            if (in.target == code.size()) {
                out += "->end";
                continue;
            }
            std::size_t index = 0;
            while (index < list.size() && list[index].at != in.target)
                ++index;
            out += "->" + (index < list.size() ? std::to_string(index) : "?" + std::to_string(in.target));
        }
        return out;
    }

    sScriptProgram program;
    EchoInterpreter interpreter;
    // Whose builtins the compile registers: the interpreter's unless a test says otherwise.
    sScriptBuiltinSource* builtins = &interpreter;
};
