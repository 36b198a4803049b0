// The string builtins: measure, compare, search, cut, trim, quote and change
// the case of texts. Texts are bytes; positions count bytes from 0.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "foundation/string_utils.h"
#include "script/core_builtins.h"
#include "script/script_value.h"

namespace {

enum : std::int32_t {
    kStrCmp = -0x1502,
    kStrICmp = -0x1503,
    kStrNCmp = -0x1504,
    kStrNICmp = -0x1505,
    kStrToUpper = -0x1510,
    kTrim = -0x1512,
    kLTrim = -0x1513,
    kLeftStr = -0x1521,
};

// The text of the one argument, changed in place by edit, is the result.
template <class Edit>
ereturnvalue editText(sScriptBuiltinCall& call, Edit edit)
{
    call.expectCount(1);
    std::string text = call.text(1);
    edit(text);
    call.result.setStringRef(text);
    return rvOK;
}

// A position worked out in 64 bits, brought back into the range of a text
// position; below 0 counts as 0, beyond any text as the end.
int clampedPosition(std::int64_t position)
{
    return static_cast<int>(std::clamp<std::int64_t>(position, 0, INT_MAX));
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue strLen(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const sScriptValue& value = call.argument(1);
    const std::size_t length = value.isString() ? value.text().size() : call.text(1).size();
    call.result.setInt(static_cast<std::int32_t>(std::min<std::size_t>(length, INT_MAX)));
    return rvOK;
}

ereturnvalue stringCompare(sScriptBuiltinCall& call)
{
    const std::int32_t id = call.builtin.id;
    const bool counted = id == kStrNCmp || id == kStrNICmp;
    call.expectCount(counted ? 3 : 2);
    const bool caseSensitive = id == kStrCmp || id == kStrNCmp;
    std::string a = call.text(1);
    std::string b = call.text(2);
    if (counted) {
        // At most n bytes of each; a negative n compares the whole texts.
        const std::int32_t n = call.argument(3).asInt();
        if (n >= 0) {
            a.resize(std::min<std::size_t>(a.size(), static_cast<std::size_t>(n)));
            b.resize(std::min<std::size_t>(b.size(), static_cast<std::size_t>(n)));
        }
    }
    call.result.setInt(scriptTextCompare(a, b, caseSensitive));
    return rvOK;
}

ereturnvalue strStr(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    call.result.setInt(strFind(call.text(1), call.text(2)));
    return rvOK;
}

ereturnvalue strRStr(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    call.result.setInt(strFindLast(call.text(1), call.text(2)));
    return rvOK;
}

ereturnvalue strCase(sScriptBuiltinCall& call)
{
    const bool upper = call.builtin.id == kStrToUpper;
    return editText(call, [upper](std::string& text) {
        std::string changed;
        if (upper)
            strToUpperCase(text, changed);
        else
            strToLowerCase(text, changed);
        text.swap(changed);
    });
}

ereturnvalue addQuotes(sScriptBuiltinCall& call)
{
    return editText(call, [](std::string& text) { strQuote(text, true, true); });
}

ereturnvalue strTrim(sScriptBuiltinCall& call)
{
    const std::int32_t id = call.builtin.id;
    return editText(call, [id](std::string& text) {
        if (id == kTrim)
            strTrimBoth(text);
        else if (id == kLTrim)
            strTrimLeft(text);
        else
            strTrimRight(text);
    });
}

ereturnvalue trimQuotes(sScriptBuiltinCall& call)
{
    return editText(call, [](std::string& text) { strUnquote(text); });
}

ereturnvalue subStr(sScriptBuiltinCall& call)
{
    call.expectCount(3);
    const std::string text = call.text(1);
    std::string part;
    strSubstr(text, part, call.argument(2).asInt(), call.argument(3).asInt());
    call.result.setStringRef(part);
    return rvOK;
}

ereturnvalue leftRight(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    const std::string text = call.text(1);
    const std::int32_t n = call.argument(2).asInt();
    std::string part;
    if (call.builtin.id == kLeftStr) {
        strSubstr(text, part, 0, n);
    } else if (n > 0) {
        // The last n bytes: a start of length - n, which for n beyond the text
        // lies before it and so takes the whole text.
        const std::int64_t start = static_cast<std::int64_t>(text.size()) - n;
        strSubstr(text, part, clampedPosition(start), -1);
    }
    call.result.setStringRef(part);
    return rvOK;
}

}  // namespace scriptbuiltins
