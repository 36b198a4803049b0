/*
 * Starts and ends the process's socket layer through one shared object. init asks startup for
 * version 2.2 and, if that version is refused, for 2.0; the started flag it then sets makes later
 * calls return at once and lets cleanup end the layer. init and cleanup take the lock, startup
 * itself does not.
 */
#include "foundation/winsock.h"

#include <mutex>
#include <new>

#include "platform/os_socket_errors.h"
#include "platform/os_socket_startup.h"

namespace {

sXPWinsock* theWinsock = nullptr;

}  // namespace

sXPWinsock* sXPWinsock::instance()
{
    if (!theWinsock)
        theWinsock = new (std::nothrow) sXPWinsock();
    return theWinsock;
}

void sXPWinsock::destroyInstance()
{
    // The destructor does not end the socket layer, so cleanup has to be called before this.
    delete theWinsock;
    theWinsock = nullptr;
}

ereturnvalue sXPWinsock::startup(std::uint8_t major, std::uint8_t minor)
{
    sOSSocketStartup& layer = sOSSocketStartup::current();
    sOSSocketVersionInfo info;
    int error = layer.startup(major, minor, info);
    if (error != 0) {
        started = false;
        if (error == wsaEPROCLIM)
            return rvOSResourceLimit;
        if (error == wsaVERNOTSUPPORTED)
            return rvOSDoesNotSupport;
        return rvOSError;
    }
    description = info.description;
    versionMajor = info.major;
    versionMinor = info.minor;
    highestMajor = info.highestMajor;
    highestMinor = info.highestMinor;
    // The layer may start with another version than the one asked for: a request for 2.2 answered
    // with 2.0 has minor 0 instead of 2, so that start is undone and init asks again for 2.0.
    if (versionMajor != major || versionMinor != minor) {
        started = false;
        layer.cleanup();
        return rvOSDoesNotSupport;
    }
    return rvOK;
}

ereturnvalue sXPWinsock::init()
{
    try {
        std::lock_guard guard(lock);
        if (started)
            return rvOK;
        ereturnvalue result = startup(2, 2);
        if (result == rvOSDoesNotSupport)
            result = startup(2, 0);
        if (result == rvOK)
            started = true;
        return result;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSError;
    }
}

ereturnvalue sXPWinsock::cleanup()
{
    std::lock_guard guard(lock);
    if (!started)
        return rvPrograming;
    started = false;
    sOSSocketStartup::current().cleanup();
    return rvOK;
}

void socketErrorText(int error, std::string& text)
{
    text += "Socket error: ";
    std::string_view name = sOSSocketErrors::name(error);
    text += name.empty() ? std::string_view("Unknown") : name;
}
