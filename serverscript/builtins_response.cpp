#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/url.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_program.h"
#include "script/script_value.h"
#include "serverscript/server_builtins.h"
#include "serverscript/script_text_argument.h"
#include "serverscript/server_interpreter.h"
#include "webserver/http_cookie.h"

// The response and output handlers (header, surpressbody, redirect, clearheaders,
// erroroutput, setcookieheader, systemstatus), chosen by id. They only change
// the program's header text, error output and suppress-body flag; the job
// composes the response from them when the script has ended. Nothing a script
// passes may end a header line early, so texts with line breaks are refused.
namespace {

enum : std::int32_t {
    idSetCookieHeader = -0x3002,
    idHeader = -0x3001,
    idSurpressBody = -0x3003,
    idRedirect = -0x3004,
    idClearHeaders = -0x3005,
    idErrorOutput = -0x3006,
    idSystemStatus = -0x3301,
};

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool holdsControlByte(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

// A cookie field that may not hold ';' (it would start another attribute)
// nor any control byte.
bool isUnsafeAttribute(std::string_view text)
{
    return holdsControlByte(text) || text.find(';') != std::string_view::npos;
}

sScriptProgram& program(sScriptServerInterpreter& interpreter)
{
    return *interpreter.program;
}

void header(sScriptServerInterpreter& interpreter, sScriptArray& arguments, std::int32_t count)
{
    if (count > 1)
        interpreter.raiseArgCountError("header", 1, count, false);
    if (count == 0)
        return;
    const std::string line = scriptTextArgument(interpreter, arguments[1]);
    if (holdsLineBreak(line))
        interpreter.raiseBuiltinError("header", "a header line may not contain a line break");
    program(interpreter).addHeaderLine(line);
}

void setCookieHeader(sScriptServerInterpreter& interpreter, sScriptArray& arguments, std::int32_t count)
{
    if (count < 1 || count > 6)
        interpreter.raiseArgCountError("setcookieheader", 1, count, true);
    sHTTPCookie cookie;
    cookie.name = scriptTextArgument(interpreter, arguments[1]);
    if (count >= 2)
        cookie.value = scriptTextArgument(interpreter, arguments[2]);
    if (count >= 3) {
        // A text in an HTTP date form gives its date; anything else no expiry.
        sScriptValue date;
        sScriptValue::toDate(date, arguments[3]);
        if (date.date() != nullptr)
            cookie.expiry = *date.date();
    }
    if (count >= 4)
        cookie.path = scriptTextArgument(interpreter, arguments[4]);
    if (count >= 5)
        cookie.domain = scriptTextArgument(interpreter, arguments[5]);
    if (count >= 6)
        cookie.secure = arguments[6].asInt() != 0;

    std::string value;
    const bool unsafe = holdsLineBreak(cookie.name) || isUnsafeAttribute(cookie.value) ||
                        isUnsafeAttribute(cookie.path) || isUnsafeAttribute(cookie.domain);
    if (unsafe || cookie.toSetCookieValue(value) != rvOK)
        interpreter.raiseBuiltinError("setcookieheader", "an invalid cookie was supplied");
    program(interpreter).addHeaderLine("Set-Cookie: " + value);
}

// The base of a relative location: this script's own URL as the request gave
// it. False when the script has no request (a background job).
bool requestBase(const sScriptServerInterpreter& interpreter, sXPUrl& base)
{
    std::string name, port, path;
    if (interpreter.getEnvVar("SERVER_NAME", name) != rvOK || interpreter.getEnvVar("SERVER_PORT", port) != rvOK ||
        interpreter.getEnvVar("PATH_INFO", path) != rvOK)
        return false;
    base.schemeText = "http";
    base.host = name;
    base.path = path;
    base.isEmpty = false;
    base.analyse();
    std::int32_t number = 0;
    for (char c : port) {
        if (c < '0' || c > '9' || number > 99999) {
            number = 0;
            break;
        }
        number = number * 10 + (c - '0');
    }
    if (number > 0 && number != urlDefaultPort(base.scheme))
        base.portNumber = number;
    return true;
}

void redirect(sScriptServerInterpreter& interpreter, sScriptArray& arguments, std::int32_t count,
              sScriptValue& result)
{
    checkScriptArgCount(interpreter, "redirect", 1, count);
    std::string location = scriptTextArgument(interpreter, arguments[1]);
    if (location.empty())
        interpreter.raiseBuiltinError("redirect", "a redirection location was not supplied");
    const sXPUrl written(location);
    if (written.kind != urlKindSchemeAndHost) {
        sXPUrl base;
        if (!requestBase(interpreter, base)) {
            result.setInt(0);
            return;
        }
        sXPUrl resolved;
        const ereturnvalue code = resolved.resolve(base, written);
        if (code != rvOK) {
            result.setInt(resultToScriptInt(code));
            return;
        }
        resolved.toString(location, urlTextFull, true);
    }
    if (holdsControlByte(location))
        interpreter.raiseBuiltinError("redirect", "an invalid redirection location was supplied");
    sScriptProgram& target = program(interpreter);
    target.clearHeaders();
    target.addHeaderLine("Location: " + location);
    target.setSuppressBody(true);
    interpreter.finished = true;
    result.setInt(1);
}

void systemStatus(sScriptValue& result)
{
    sXPDateTime now;
    now.setNow();
    std::string time;
    now.toHttpText(time);
    result.setStringRef("<H2>System Status</H2>Time:" + time + "<BR>\n");
}

}  // namespace

ereturnvalue callResponseBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                 std::int32_t count, sScriptValue& result)
{
    switch (id) {
    case idSetCookieHeader: setCookieHeader(interpreter, arguments, count); break;
    case idHeader: header(interpreter, arguments, count); break;
    case idSurpressBody:
        checkScriptArgCount(interpreter, "surpressbody", 0, count);
        program(interpreter).setSuppressBody(true);
        break;
    case idRedirect: redirect(interpreter, arguments, count, result); break;
    case idClearHeaders:
        checkScriptArgCount(interpreter, "clearheaders", 0, count);
        program(interpreter).clearHeaders();
        break;
    case idErrorOutput:
        checkScriptArgCount(interpreter, "erroroutput", 1, count);
        program(interpreter).setErrorOutput(scriptTextArgument(interpreter, arguments[1]));
        break;
    case idSystemStatus: systemStatus(result); break;
    default: break;
    }
    return rvOK;
}
