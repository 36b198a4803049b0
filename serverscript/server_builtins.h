#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/result_codes.h"
#include "serverscript/builtin_index.h"

class sScriptArray;
class sScriptServerInterpreter;
class sScriptValue;

// The families of the server builtins; each keeps its handlers in a file of its
// own (builtins_response.cpp, builtins_background.cpp, builtins_system.cpp,
// builtins_control.cpp).
enum escriptserverfamily : std::uint8_t {
    SERVER_FAMILY_RESPONSE = 0,    // response headers, cookies, redirects, status text
    SERVER_FAMILY_BACKGROUND = 1,  // background jobs, waits, semaphores, the log builtins
    SERVER_FAMILY_SYSTEM = 2,      // DNS, network texts, base64, system facts, files, MIME
    SERVER_FAMILY_CONTROL = 3,     // server control and statistics
};

struct sScriptServerBuiltin {
    std::string_view name;
    std::int32_t id;
    escriptserverfamily family;
};

// Every server builtin in registration order. The ids belong to the compiled
// format: a compiled script calls a builtin by its id.
inline constexpr sScriptServerBuiltin serverBuiltins[] = {
    {"setcookieheader", -0x3002, SERVER_FAMILY_RESPONSE},
    {"header", -0x3001, SERVER_FAMILY_RESPONSE},
    {"surpressbody", -0x3003, SERVER_FAMILY_RESPONSE},
    {"redirect", -0x3004, SERVER_FAMILY_RESPONSE},
    {"clearheaders", -0x3005, SERVER_FAMILY_RESPONSE},
    {"erroroutput", -0x3006, SERVER_FAMILY_RESPONSE},
    {"dnslookup", -0x3151, SERVER_FAMILY_SYSTEM},
    {"revdnslookup", -0x3152, SERVER_FAMILY_SYSTEM},
    {"systemstatus", -0x3301, SERVER_FAMILY_RESPONSE},
    {"run", -0x3501, SERVER_FAMILY_BACKGROUND},
    {"runandwait", -0x3502, SERVER_FAMILY_BACKGROUND},
    {"waitforscript", -0x3503, SERVER_FAMILY_BACKGROUND},
    {"waitforjob", -0x3504, SERVER_FAMILY_BACKGROUND},
    {"waitforevent", -0x3505, SERVER_FAMILY_BACKGROUND},
    {"waituntiltime", -0x3506, SERVER_FAMILY_BACKGROUND},
    {"sleep", -0x3507, SERVER_FAMILY_BACKGROUND},
    {"getnumbkscripts", -0x3508, SERVER_FAMILY_BACKGROUND},
    {"getbkscriptids", -0x3509, SERVER_FAMILY_BACKGROUND},
    {"getbkscriptstatus", -0x350A, SERVER_FAMILY_BACKGROUND},
    {"waitforbrowser", -0x3530, SERVER_FAMILY_BACKGROUND},
    {"createsemaphore", -0x350B, SERVER_FAMILY_BACKGROUND},
    {"waitforsemaphore", -0x350C, SERVER_FAMILY_BACKGROUND},
    {"releasesemaphore", -0x350D, SERVER_FAMILY_BACKGROUND},
    {"islogopen", -0x3650, SERVER_FAMILY_BACKGROUND},
    {"logopen", -0x3651, SERVER_FAMILY_BACKGROUND},
    {"logclose", -0x3652, SERVER_FAMILY_BACKGROUND},
    {"logcreate", -0x3653, SERVER_FAMILY_BACKGROUND},
    {"getlogid", -0x3654, SERVER_FAMILY_BACKGROUND},
    {"getlogfilter", -0x3655, SERVER_FAMILY_BACKGROUND},
    {"setlogfilter", -0x3656, SERVER_FAMILY_BACKGROUND},
    {"logcomment", -0x3657, SERVER_FAMILY_BACKGROUND},
    {"logmilestone", -0x3658, SERVER_FAMILY_BACKGROUND},
    {"validnetlocation", -0x4001, SERVER_FAMILY_SYSTEM},
    {"base64encode", -0x4002, SERVER_FAMILY_SYSTEM},
    {"base64unencode", -0x4003, SERVER_FAMILY_SYSTEM},
    {"getosusername", -0x4150, SERVER_FAMILY_SYSTEM},
    {"getoscomputername", -0x4151, SERVER_FAMILY_SYSTEM},
    {"getosversion", -0x4152, SERVER_FAMILY_SYSTEM},
    {"filepathisrelative", -0x4301, SERVER_FAMILY_SYSTEM},
    {"filepathstatus", -0x4302, SERVER_FAMILY_SYSTEM},
    {"filesize", -0x4303, SERVER_FAMILY_SYSTEM},
    {"filetime", -0x4304, SERVER_FAMILY_SYSTEM},
    {"directorylist", -0x4305, SERVER_FAMILY_SYSTEM},
    {"mimetype", -0x4306, SERVER_FAMILY_SYSTEM},
    {"restartserver", -0x4401, SERVER_FAMILY_CONTROL},
    {"stopserver", -0x4402, SERVER_FAMILY_CONTROL},
    {"serverstarttime", -0x4403, SERVER_FAMILY_CONTROL},
    {"serverrunningduration", -0x4404, SERVER_FAMILY_CONTROL},
    {"websitestatus", -0x4405, SERVER_FAMILY_CONTROL},
    {"updateserverstats", -0x4406, SERVER_FAMILY_CONTROL},
    {"getserverstat", -0x4407, SERVER_FAMILY_CONTROL},
};

using sScriptServerBuiltinIndex = sScriptBuiltinIndex<serverBuiltins>;

// The handlers of one family, chosen by id; each follows the builtin calling
// convention (arguments at 1 to count, a fresh null result). An id whose
// handler is not there yet ends the script with "unknown system function called".
using sScriptServerFamilyDispatcher = ereturnvalue (*)(sScriptServerInterpreter& interpreter, std::int32_t id,
                                                       sScriptArray& arguments, std::int32_t count,
                                                       sScriptValue& result);
ereturnvalue callResponseBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                 std::int32_t count, sScriptValue& result);
ereturnvalue callBackgroundBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                   std::int32_t count, sScriptValue& result);
ereturnvalue callSystemBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                               std::int32_t count, sScriptValue& result);
ereturnvalue callControlBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                std::int32_t count, sScriptValue& result);

// Indexed by escriptserverfamily.
inline constexpr sScriptServerFamilyDispatcher serverFamilyDispatchers[] = {
    callResponseBuiltin,
    callBackgroundBuiltin,
    callSystemBuiltin,
    callControlBuiltin,
};
