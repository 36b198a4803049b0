#include <string>
#include <string_view>

#include "foundation/url_escape.h"
#include "script/core_builtins.h"
#include "script/script_value.h"
#include "script/text_conversions.h"

namespace {

// The URL family's ids (urlEnDecode selects by id).
enum : std::int32_t {
    kUrlEncode = -0x1447,
    kUrlDecode = -0x1448,
    kUrlQueryEncode = -0x1449,
    kUrlQueryDecode = -0x144A,
};

// The one shape of every escaping builtin: one argument's text form in, its
// conversion out as a string.
template <class Conversion>
ereturnvalue convertText(sScriptBuiltinCall& call, Conversion conversion)
{
    call.expectCount(1);
    std::string converted;
    conversion(converted, call.text(1));
    call.result.setText(converted);
    return rvOK;
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue escapeStr(sScriptBuiltinCall& call)
{
    return convertText(call, strEscape);
}

ereturnvalue unescapeStr(sScriptBuiltinCall& call)
{
    return convertText(call, [](std::string& out, std::string_view in) { strUnescape(in, out); });
}

ereturnvalue escapeToHtml(sScriptBuiltinCall& call)
{
    return convertText(call, strEscapeToHtml);
}

ereturnvalue htmlToEscape(sScriptBuiltinCall& call)
{
    return convertText(call, strHtmlToEscape);
}

ereturnvalue textToHtml(sScriptBuiltinCall& call)
{
    return convertText(call, strTextToHtml);
}

ereturnvalue htmlToText(sScriptBuiltinCall& call)
{
    return convertText(call, [](std::string& out, std::string_view in) { strHtmlToText(in, out); });
}

ereturnvalue urlEnDecode(sScriptBuiltinCall& call)
{
    const std::int32_t id = call.builtin.id;
    return convertText(call, [id](std::string& out, std::string_view in) {
        out = in;
        // The codecs' status (an empty text, a cut or odd escape) is no concern
        // of the script: it gets the text as converted.
        if (id == kUrlEncode || id == kUrlQueryEncode)
            urlEncodeText(out, id == kUrlQueryEncode);
        else if (id == kUrlDecode || id == kUrlQueryDecode)
            urlDecodeText(out);
    });
}

}  // namespace scriptbuiltins
