#include <string>

#include "foundation/string_utils.h"
#include "foundation/url.h"
#include "script/assembler.h"
#include "script/core_builtins.h"
#include "script/interpreter.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_value.h"

namespace {

// The conversion family's ids (toType selects by id).
enum : std::int32_t {
    kToInt = -0x1403,
    kToFlags = -0x1404,
    kToArray = -0x1405,
    kToString = -0x1406,
    kToDate = -0x1407,
    kToFloat = -0x1408,
};

// The value of a conversion called without an argument: that type's empty value.
void emptyValueOf(sScriptBuiltinCall& call)
{
    switch (call.builtin.id) {
    case kToInt: call.result.setInt(0); break;
    case kToFlags: call.result.setFlags(0); break;
    case kToArray: call.result.makeArray(); break;
    case kToString: call.result.setText({}); break;
    case kToDate: call.result.setDate(nullptr); break;
    case kToFloat: call.result.setFloat(0.0); break;
    default: break;
    }
}

void convert(sScriptBuiltinCall& call, const sScriptValue& value)
{
    switch (call.builtin.id) {
    case kToInt: sScriptValue::toInt(call.result, value); break;
    case kToFlags: sScriptValue::toFlags(call.result, value); break;
    case kToArray: sScriptValue::toArray(call.result, value); break;
    case kToString: call.interpreter.valueToString(call.result, value); break;
    case kToDate: sScriptValue::toDate(call.result, value); break;
    case kToFloat: sScriptValue::toFloat(call.result, value); break;
    default: break;
    }
}

constexpr bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue type(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    call.result.setInt(static_cast<std::int32_t>(call.argument(1).type()));
    return rvOK;
}

ereturnvalue toNull(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    return rvOK;
}

ereturnvalue toType(sScriptBuiltinCall& call)
{
    call.expectAtMost(1);
    if (call.count == 0)
        emptyValueOf(call);
    else
        convert(call, call.argument(1));
    return rvOK;
}

ereturnvalue isBlank(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    call.result.setInt(sScriptValue::isBlank(call.argument(1)) ? CONST_TRUE : CONST_FALSE);
    return rvOK;
}

ereturnvalue isFuncDef(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    std::string name = call.text(1);
    strTrimBoth(name);
    bool registered = false;
    if (!name.empty()) {
        // The interpreter's own registration answers, so a derived interpreter's
        // builtins count too; the script's functions are not looked at.
        sScriptAssembler scratch;
        call.interpreter.registerBuiltins(scratch);
        registered = scratch.findFunction(name) != 0;
    }
    call.result.setInt(registered ? CONST_TRUE : CONST_FALSE);
    return rvOK;
}

ereturnvalue isValidInt(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const sScriptValue& value = call.argument(1);
    bool valid = false;
    if (value.type() == TYPE_INT)
        valid = call.builtin.flag == 0 || value.number() >= 0;
    else if (value.type() == TYPE_STRING)
        valid = strIsPositiveInt(value.text());
    call.result.setInt(valid ? CONST_TRUE : CONST_FALSE);
    return rvOK;
}

ereturnvalue isValidIdentifier(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const bool allowBlanks = call.builtin.flag != 0;
    bool counted = false;
    bool valid = true;
    for (char c : call.text(1)) {
        if (isAsciiLetterOrDigit(c) || c == '_') {
            counted = true;
        } else if (!(c == ' ' && allowBlanks)) {
            valid = false;
            break;
        }
    }
    call.result.setInt(valid && counted ? CONST_TRUE : CONST_FALSE);
    return rvOK;
}

ereturnvalue validateIpAddress(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    std::string canonical;
    if (normaliseIpAddress(call.text(1), canonical) == rvUnknownFormat)
        canonical.clear();
    call.result.setText(canonical);
    return rvOK;
}

}  // namespace scriptbuiltins
