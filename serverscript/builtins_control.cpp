/*
 * Answers script calls that restart or stop the server, tell its start and running time, check a
 * site's status and read statistics. callControlBuiltin picks the action by id and puts the answer
 * in result. Statistics take two steps: the update call copies the server's figures into the
 * interpreter's serverStats map, and getserverstat reads only that map, so its figures are as old
 * as the last update.
 */
#include <cstdint>
#include <map>
#include <string>

#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "script/script_constants.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"
#include "webserver/web_server_app.h"

// The server control and statistics handlers. Restart and stop are requests:
// the run loop's thread acts on them after the calling script has gone on.
// Any script of any site may call them; the Admin site's binding and realm are
// what keep strangers from its pages.
namespace {

constexpr std::int32_t idRestart = -0x4401;
constexpr std::int32_t idStop = -0x4402;
constexpr std::int32_t idStartTime = -0x4403;
constexpr std::int32_t idRunningDuration = -0x4404;
constexpr std::int32_t idSiteStatus = -0x4405;
constexpr std::int32_t idUpdateStats = -0x4406;

std::string textArgument(sScriptServerInterpreter& interpreter, const sScriptValue& value)
{
    sScriptValue text;
    interpreter.valueToString(text, value);
    return std::string(text.text());
}

// A blank or zero start time gives 0 instead of a span counted from the epoch. The division drops
// the fraction, so a difference of 2500 gives 2.
std::int32_t runningSeconds(const sXPDateTime& started)
{
    const sXPFileTime start(started);
    if (started.isBlank() || start.isZero())
        return 0;
    sXPFileTime now;
    now.setNow();
    return static_cast<std::int32_t>(now.difference(start).count / 1000);
}

// Clearing first makes names that are no longer reported disappear. Whatever was collected is
// copied even when collectStats answers with a failure, which the caller learns from the return
// value.
ereturnvalue refillStats(sScriptServerInterpreter& interpreter)
{
    interpreter.serverStats.clear();
    std::map<std::string, int> collected;
    const ereturnvalue answer = sHTTPWebServerApp::instance()->collectStats(collected);
    for (const auto& [name, value] : collected)
        interpreter.serverStats[name] = value;
    return answer;
}

}  // namespace

ereturnvalue callControlBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                                std::int32_t count, sScriptValue& result)
{
    // Tests for equality, so surplus arguments are reported as well as missing ones.
    auto expect = [&](std::string_view label, std::int32_t expected) {
        if (count != expected)
            interpreter.raiseArgCountError(label, expected, count, false);
    };
    sHTTPWebServerApp* app = sHTTPWebServerApp::instance();
    switch (id) {
    case idRestart:
    case idStop: {
        expect("servercontrol", 0);
        const ereturnvalue answer = id == idRestart ? app->restart() : app->requestStop();
        result.setInt(resultToScriptInt(answer));
        return rvOK;
    }
    case idStartTime:
    case idRunningDuration: {
        expect("serverstarttime", 0);
        sXPDateTime started;
        app->startTime(started);
        if (id == idStartTime)
            result.setDate(started);
        else
            result.setInt(runningSeconds(started));
        return rvOK;
    }
    case idSiteStatus:
        expect("servercontrol", 1);
        // Script arguments are numbered from 1, so element 1 is the first one passed.
        result.setInt(app->siteStatus(textArgument(interpreter, arguments[1])) == rvOK ? CONST_TRUE : CONST_FALSE);
        return rvOK;
    case idUpdateStats:
        expect("updateserverstats", 0);
        result.setInt(refillStats(interpreter) == rvOK ? CONST_TRUE : CONST_FALSE);
        return rvOK;
    // Any id not matched above lands here, so a new id of the family needs its own case before
    // this one.
    default: {  // getserverstat, -0x4407: the family's last id
        expect("getserverstat", 1);
        const auto found = interpreter.serverStats.find(textArgument(interpreter, arguments[1]));
        // An unknown name reads as 0, which the script cannot tell from a figure that is really 0.
        result.setInt(found == interpreter.serverStats.end() ? 0 : found->second);
        return rvOK;
    }
    }
}
