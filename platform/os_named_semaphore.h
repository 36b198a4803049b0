#pragma once

#include "platform/os_named_object.h"

#include <string_view>

// A named lock with a count of one, shared between processes: a robust,
// process-shared mutex in a named object. The kernel gives it up when the
// thread that holds it dies, so a crashed holder never leaves it taken; the
// next taker gets it. It is released by the thread that took it.
class sOSNamedSemaphore {
public:
    sOSNamedSemaphore() = default;
    ~sOSNamedSemaphore() = default;
    sOSNamedSemaphore(const sOSNamedSemaphore&) = delete;
    sOSNamedSemaphore& operator=(const sOSNamedSemaphore&) = delete;

    // A new semaphore is free.
    eOSNamedResult open(std::string_view name, eOSNamedOpen how);
    void close() { object_.close(); }

    bool isOpen() const { return object_.isOpen(); }
    bool created() const { return object_.created(); }
    const std::string& path() const { return object_.path(); }

    // Waits up to timeoutMillis (negative: without limit) on the monotonic clock.
    bool acquire(long long timeoutMillis);
    void release();

private:
    sOSNamedObject object_;
};
