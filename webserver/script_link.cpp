/*
 * Holds the process-wide script link and script host, and joins them to run one page. Other code
 * stores and withdraws the two pointers; runScriptPage loads them on the caller's thread.
 */
#include "webserver/script_link.h"

#include <atomic>

namespace {
std::atomic<sHTTPScriptLink*> registeredLink{nullptr};
std::atomic<sXPServerModule*> currentScriptHost{nullptr};
}  // namespace

void registerScriptLink(sHTTPScriptLink* link)
{
    registeredLink.store(link);
}

sHTTPScriptLink* scriptLink()
{
    return registeredLink.load();
}

void setActiveScriptHost(sXPServerModule* scriptHost)
{
    currentScriptHost.store(scriptHost);
}

sXPServerModule* activeScriptHost()
{
    return currentScriptHost.load();
}

ereturnvalue runScriptPage(const std::string& scriptPath, const std::string& scriptFolder,
                           sXPEnvironment& environment, const std::string& extraText,
                           sXPByteBuffer& body, sXPByteBuffer& output, sXPTimeSpanMillis timeLimit)
{
    // Each pointer is loaded once, so the test and the call see the same value. The atomics do not
    // keep the objects alive: both must outlast a page run begun with them.
    sHTTPScriptLink* link = scriptLink();
    sXPServerModule* host = activeScriptHost();
    if (link == nullptr || host == nullptr) {
        return rvAbandon;
    }
    // No exception leaves this function: a thrown result code becomes the result, anything else
    // rvError.
    try {
        return link->runScriptRequest(*host, scriptPath, scriptFolder, environment, extraText, body, output,
                                      timeLimit);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvError;
    }
}
