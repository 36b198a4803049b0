#include <string>

#include "foundation/system_log.h"
#include "script/core_builtins.h"
#include "script/interpreter.h"
#include "script/script_array.h"
#include "script/script_program.h"
#include "script/script_value.h"
#include "script/text_conversions.h"

namespace {

constexpr std::string_view kInvalidOutputBuffer = "invalid output buffer";

// The running unit's output, checked before anything is written to it.
sXPByteBuffer& outputOf(sScriptBuiltinCall& call)
{
    sScriptInterpreter& interpreter = call.interpreter;
    if (!interpreter.output || !interpreter.program)
        call.misuse(kInvalidOutputBuffer);
    return *interpreter.output;
}

// What echo writes of a value: a string as it is, a null (or a reference,
// which no argument ever is) nothing, every other value its text form.
void appendEchoForm(sScriptBuiltinCall& call, std::string& out, std::int32_t position)
{
    const sScriptValue& value = call.argument(position);
    switch (value.type()) {
    case TYPE_STRING: out += value.text(); break;
    case TYPE_INT:
    case TYPE_FLAGS32:
    case TYPE_ARRAY:
    case TYPE_DATE:
    case TYPE_FLOAT: out += call.text(position); break;
    default: break;
    }
}

void writeOutput(sScriptBuiltinCall& call, sXPByteBuffer& output, const std::string& text)
{
    call.interpreter.program->appendOutput(output, text);
    call.result.setInt(call.count);
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue echo(sScriptBuiltinCall& call)
{
    call.expectAtLeast(1);
    sXPByteBuffer& output = outputOf(call);
    std::string text;
    for (std::int32_t i = 1; i <= call.count; ++i)
        appendEchoForm(call, text, i);
    writeOutput(call, output, text);
    return rvOK;
}

ereturnvalue echoHtml(sScriptBuiltinCall& call)
{
    call.expectAtLeast(1);
    sXPByteBuffer& output = outputOf(call);
    std::string text;
    for (std::int32_t i = 1; i <= call.count; ++i)
        strTextToHtml(text, call.text(i));
    writeOutput(call, output, text);
    return rvOK;
}

ereturnvalue echoDebug(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    // The log escapes control bytes, so a script cannot forge log lines.
    sXPSystemLog::instance()->log(logDebug, call.text(1), {});
    return rvOK;
}

ereturnvalue lineNo(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setInt(call.interpreter.currentLine);
    return rvOK;
}

ereturnvalue scriptPath(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    std::string name;
    const sScriptProgram* program = call.interpreter.program;
    if (program && program->unitName(call.interpreter.currentFile, name) != rvOK)
        name.clear();
    call.result.setText(name);
    return rvOK;
}

ereturnvalue getScriptPath(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setText(call.interpreter.scriptPath);
    return rvOK;
}

ereturnvalue yield(sScriptBuiltinCall&)
{
    return rvIncomplete;
}

}  // namespace scriptbuiltins
