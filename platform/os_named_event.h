#pragma once

#include "platform/os_named_object.h"

#include <string_view>

// A manual-reset event shared between processes by name: one 32-bit word in a
// named object, waited on and woken with a shared futex. Bit 0 is the signalled
// state; the bits above count the sets, so a waiter that was waiting when the
// event was set wakes even when the event is reset again before it runs.
class sOSNamedEvent {
public:
    enum class eWait { signalled, timedOut, failed };

    sOSNamedEvent() = default;
    ~sOSNamedEvent() = default;
    sOSNamedEvent(const sOSNamedEvent&) = delete;
    sOSNamedEvent& operator=(const sOSNamedEvent&) = delete;

    // A new event is not signalled.
    eOSNamedResult open(std::string_view name, eOSNamedOpen how);
    void close() { object_.close(); }

    bool isOpen() const { return object_.isOpen(); }
    bool created() const { return object_.created(); }
    const std::string& path() const { return object_.path(); }

    // Signals it and wakes every waiter of every process; it stays signalled until reset.
    bool set();
    bool reset();
    bool isSet() const;
    // Waits up to timeoutMillis (negative: without limit) on the monotonic clock.
    eWait wait(long long timeoutMillis) const;

private:
    sOSNamedObject object_;
};
