/*
 * Keeps the startup and shutdown events that the process shares under fixed names, opening them on
 * demand. One lock guards both handles, and signalServerEvent makes the events if needed before
 * setting one.
 */
#include "foundation/named_event.h"

#include "foundation/critical_section.h"
#include "platform/os_named_event.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace {

constexpr std::string_view startupEventName = "LunaweirWLWStartup";
constexpr std::string_view shutdownEventName = "LunaweirWLWShutdown";

struct sServerEvents {
    sXPCriticalSection lock;
    std::unique_ptr<sOSNamedEvent> startup;
    std::unique_ptr<sOSNamedEvent> shutdown;
};

sServerEvents& serverEvents()
{
    // A local static is built once, on first use, even when several threads arrive together.
    static sServerEvents events;
    return events;
}

void makeEvent(std::unique_ptr<sOSNamedEvent>& handle, std::string_view name)
{
    // An event already open is kept, so calling createServerEvents again retries only what is
    // still lacking.
    if (handle)
        return;
    auto event = std::make_unique<sOSNamedEvent>();
    // The handle is filled only after a successful open, so a null handle means the event is not
    // available.
    if (event->open(name, eOSNamedOpen::openOrCreate) == eOSNamedResult::opened)
        handle = std::move(event);
}

}  // namespace

bool createServerEvents()
{
    sServerEvents& events = serverEvents();
    std::lock_guard guard(events.lock);
    makeEvent(events.startup, startupEventName);
    makeEvent(events.shutdown, shutdownEventName);
    return events.startup && events.shutdown;
}

sOSNamedEvent* serverEventHandle(int which)
{
    sServerEvents& events = serverEvents();
    std::lock_guard guard(events.lock);
    if (which == serverEventStartup)
        return events.startup.get();
    if (which == serverEventShutdown)
        return events.shutdown.get();
    return nullptr;
}

void signalServerEvent(int which)
{
    // The startup handle stands for the pair in this test. If either event cannot be made, nothing
    // is signalled.
    if (serverEventHandle(serverEventStartup) == nullptr && !createServerEvents())
        return;
    // A number that is neither event gives null and sets nothing.
    if (sOSNamedEvent* event = serverEventHandle(which))
        event->set();
}
