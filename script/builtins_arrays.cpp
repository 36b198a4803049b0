// The array and random-number builtins. The work is done by the array
// operations on values; these read the arguments and pick the operation.
// Arrays are values: apart from pop, no builtin changes its array argument.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_utils.h"
#include "script/core_builtins.h"
#include "script/interpreter.h"
#include "script/script_array.h"
#include "script/script_random.h"
#include "script/script_value.h"

namespace {

// The count rules whose message names another number than the broken bound.
void expectBetween(sScriptBuiltinCall& call, std::int32_t least, std::int32_t most, std::int32_t named,
                   bool minimumForm)
{
    if (call.count < least || call.count > most)
        call.interpreter.raiseArgCountError(call.builtin.label, named, call.count, minimumForm);
}

// A new array made from the one argument by a value operation.
ereturnvalue arrayOperation(sScriptBuiltinCall& call, void (*operation)(sScriptValue&, const sScriptValue&))
{
    call.expectCount(1);
    operation(call.result, call.argument(1));
    return rvOK;
}

// The least or greatest element of an array; any other argument is copied.
ereturnvalue extremeOrCopy(sScriptBuiltinCall& call, void (*operation)(sScriptValue&, const sScriptValue&))
{
    call.expectCount(1);
    if (call.argument(1).isArray())
        operation(call.result, call.argument(1));
    else
        call.result = call.argument(1);
    return rvOK;
}

// The parts of text, each a string element; unquoted once when asked.
void partsToArray(sScriptValue& result, const std::vector<std::string>& parts, bool unquote)
{
    sScriptValue built;
    sScriptArray& array = built.makeArray();
    array.reserveCount(static_cast<std::int64_t>(parts.size()));
    std::string part;
    for (const std::string& text : parts) {
        part = text;
        if (unquote)
            strUnquote(part);
        array.push().setStringRef(part);
    }
    result.swap(built);
}

// Each byte of text as a one-byte string (a NUL byte included).
void bytesToArray(sScriptValue& result, std::string_view text)
{
    sScriptValue built;
    sScriptArray& array = built.makeArray();
    array.reserveCount(static_cast<std::int64_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i)
        array.push().setText(text.substr(i, 1));
    result.swap(built);
}

// The integer form of an optional argument, 0 when it was left out.
sScriptValue optionalInt(sScriptBuiltinCall& call, std::int32_t position)
{
    sScriptValue option;
    option.setInt(position <= call.count ? call.argument(position).asInt() : 0);
    return option;
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue count(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const sScriptArray* array = call.argument(1).array();  // no conversion: a text counts 0
    call.result.setInt(array ? array->count() : 0);
    return rvOK;
}

ereturnvalue push(sScriptBuiltinCall& call)
{
    call.expectAtLeast(2);
    sScriptValue built;
    sScriptValue::toArray(built, call.argument(1));  // a scalar first argument is dropped
    for (std::int32_t i = 2; i <= call.count; ++i)
        sScriptValue::arrayPush(built, call.argument(i));
    call.result.swap(built);
    return rvOK;
}

ereturnvalue pop(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    // The argument is by reference: the shortened array is written back.
    sScriptValue::arrayPop(call.result, call.argument(1));
    return rvOK;
}

ereturnvalue sort(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    if (call.builtin.flag == 0)
        sScriptValue::arraySort(call.result, call.argument(1));
    else
        sScriptValue::arrayStrSort(call.result, call.argument(1));
    return rvOK;
}

ereturnvalue reverse(sScriptBuiltinCall& call)
{
    return arrayOperation(call, &sScriptValue::arrayReverse);
}

ereturnvalue shuffle(sScriptBuiltinCall& call)
{
    return arrayOperation(call, &sScriptValue::arrayShuffle);
}

ereturnvalue split(sScriptBuiltinCall& call)
{
    expectBetween(call, 1, 2, 1, true);
    if (call.count == 1) {
        bytesToArray(call.result, call.text(1));
        return rvOK;
    }
    // Plain search for split; splitwithquotes keeps quoted separators and
    // matches the separator without regard to case.
    const bool plain = call.builtin.flag == 1;
    std::vector<std::string> parts;
    strSplit(call.text(1), call.text(2), parts, plain, false, 0);
    partsToArray(call.result, parts, !plain);
    return rvOK;
}

ereturnvalue join(sScriptBuiltinCall& call)
{
    call.expectAtLeast(1);
    const bool quote = call.builtin.flag == 1;
    sScriptValue separator;
    separator.setText(call.count >= 2 ? call.text(1) : std::string());
    sScriptValue joined;
    joined.setText({});
    for (std::int32_t i = call.count >= 2 ? 2 : 1; i <= call.count; ++i)
        sScriptValue::arrayJoin(joined, separator, call.argument(i), quote);
    call.result.swap(joined);
    return rvOK;
}

ereturnvalue min(sScriptBuiltinCall& call)
{
    return extremeOrCopy(call, &sScriptValue::arrayMin);
}

ereturnvalue max(sScriptBuiltinCall& call)
{
    return extremeOrCopy(call, &sScriptValue::arrayMax);
}

ereturnvalue find(sScriptBuiltinCall& call)
{
    expectBetween(call, 2, 5, 5, false);
    sScriptValue::arrayFind(call.result, call.argument(1), call.argument(2), optionalInt(call, 3),
                            optionalInt(call, 4), optionalInt(call, 5));
    return rvOK;
}

ereturnvalue erase(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    sScriptValue::arrayEraseAt(call.result, call.argument(1), call.argument(2));
    return rvOK;
}

ereturnvalue rand(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    // In 64 bits, so no bound overflows; the result wraps like all script arithmetic.
    std::int64_t low = call.argument(1).asInt();
    std::int64_t high = call.argument(2).asInt();
    if (low < 0)
        low = 0;
    if (high < low)
        high = low + 1;
    const std::int64_t size = high - low + 1;
    std::int64_t r = scriptRandomDraw();
    if (r >= size)
        r %= size;
    call.result.setInt(scriptWrap(low + r));
    return rvOK;
}

ereturnvalue srand(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const std::int32_t seed = call.argument(1).asInt();
    seedRandom(seed);
    call.result.setInt(seed);
    return rvOK;
}

}  // namespace scriptbuiltins
