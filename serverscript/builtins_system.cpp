#include <cstdint>
#include <exception>
#include <string>

#include "foundation/base64.h"
#include "foundation/byte_buffer.h"
#include "foundation/dns_cache.h"
#include "foundation/inet_address.h"
#include "foundation/url.h"
#include "platform/os_system_facts.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_value.h"
#include "serverscript/builtins_files.h"
#include "serverscript/script_text_argument.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// The system, file and network handlers (DNS, network texts, base64, system
// facts, files and directories, MIME types), chosen by id. Each converts its
// arguments, asks one service and turns the answer into a script value;
// failures become results, never errors.
namespace {

enum : std::int32_t {
    idDnsLookup = -0x3151,
    idRevDnsLookup = -0x3152,
    idValidNetLocation = -0x4001,
    idBase64Encode = -0x4002,
    idBase64Unencode = -0x4003,
    idOsUserName = -0x4150,
    idOsComputerName = -0x4151,
    idOsVersion = -0x4152,
    idFirstFileId = -0x4306,
    idLastFileId = -0x4301,
};

// The by-reference cells are filled in place; the interpreter copies them back.
void dnsLookup(sScriptServerInterpreter& interpreter, sScriptArray& arguments, sScriptValue& result)
{
    arguments[2].setNull();
    sXPInetAddress address;
    const ereturnvalue code =
        sXPDnsCache::instance()->resolve(scriptTextArgument(interpreter, arguments[1]), address, true);
    result.setInt(resultToScriptInt(code));
    if (code == rvOK)
        arguments[2].setStringRef(address.text);
}

void revDnsLookup(sScriptServerInterpreter& interpreter, sScriptArray& arguments, sScriptValue& result)
{
    arguments[2].setNull();
    std::string name;
    const ereturnvalue code =
        sXPDnsCache::instance()->reverseLookup(scriptTextArgument(interpreter, arguments[1]), name, false);
    result.setInt(resultToScriptInt(code));
    if (code != rvOK)
        name.clear();
    arguments[2].setStringRef(name);
}

void base64Code(sScriptServerInterpreter& interpreter, bool decode, sScriptArray& arguments, std::int32_t count,
                sScriptValue& result)
{
    checkScriptArgCount(interpreter, "base64code", 1, count);
    const std::string text = scriptTextArgument(interpreter, arguments[1]);
    sXPBase64Codec codec;
    if (decode) {
        const bool decoded = codec.decode(text) == rvOK && codec.data().size() > 0;
        result.setStringRef(decoded ? std::string(codec.data().view()) : std::string());
        return;
    }
    sXPByteBuffer bytes;
    bytes.assignString(text);
    result.setStringRef(codec.encode(bytes) == rvOK ? codec.text() : std::string());
}

void osFact(std::int32_t id, sScriptValue& result)
{
    const sOSSystemFacts& facts = sOSSystemFacts::current();
    if (id == idOsVersion) {
        sOSVersion version;
        if (facts.version(version))
            result.setFloat(version.major + version.minor * 0.01);
        return;
    }
    std::string name = "ERROR";
    if (id == idOsUserName)
        facts.userName(name);
    else
        facts.computerName(name);
    result.setStringRef(name);
}

void osFactGuarded(sScriptServerInterpreter& interpreter, std::int32_t id, std::int32_t count, sScriptValue& result)
{
    checkScriptArgCount(interpreter, "getosinfo", 0, count);
    try {
        osFact(id, result);
    } catch (const std::exception&) {
        result.setInt(0);
    }
}

}  // namespace

ereturnvalue callSystemBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                               std::int32_t count, sScriptValue& result)
{
    if (id >= idFirstFileId && id <= idLastFileId)
        return callFileBuiltin(interpreter, id, arguments, count, result);
    switch (id) {
    case idDnsLookup: dnsLookup(interpreter, arguments, result); break;
    case idRevDnsLookup: revDnsLookup(interpreter, arguments, result); break;
    case idValidNetLocation:
        checkScriptArgCount(interpreter, "validnetlocation", 1, count);
        result.setInt(isValidNetLocation(scriptTextArgument(interpreter, arguments[1])) ? CONST_TRUE : CONST_FALSE);
        break;
    case idBase64Encode:
    case idBase64Unencode: base64Code(interpreter, id == idBase64Unencode, arguments, count, result); break;
    case idOsUserName:
    case idOsComputerName:
    case idOsVersion: osFactGuarded(interpreter, id, count, result); break;
    default: break;
    }
    return rvOK;
}
