/*
 * Keeps one total of request body memory for all connections, which sHTTPBodyShare draws on and
 * pays back.
 */
#include "webserver/body_memory.h"

#include "webserver/connection_limits.h"

sHTTPBodyMemory::sHTTPBodyMemory() : limit_(bodyMemoryLimitBytes) {}

sHTTPBodyMemory& sHTTPBodyMemory::instance()
{
    static sHTTPBodyMemory memory;
    return memory;
}

bool sHTTPBodyMemory::take(std::int64_t bytes)
{
    std::int64_t now = held_.load(std::memory_order_relaxed);
    do {
        if (now + bytes > limit())
            return false;
    } while (!held_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

void sHTTPBodyMemory::give(std::int64_t bytes)
{
    held_.fetch_sub(bytes, std::memory_order_relaxed);
}

bool sHTTPBodyShare::growTo(std::int64_t bytes)
{
    if (bytes <= bytes_)
        return true;
    // Takes just the difference: growing from 100 to 150 takes 50.
    if (!sHTTPBodyMemory::instance().take(bytes - bytes_))
        return false;
    bytes_ = bytes;
    return true;
}

void sHTTPBodyShare::release()
{
    if (bytes_ > 0)
        sHTTPBodyMemory::instance().give(bytes_);
    // Zero makes a second release, or the destructor, give nothing back.
    bytes_ = 0;
}
