#pragma once

#include <atomic>
#include <cstdint>

// The memory all connections together may hold for request bodies. Each
// connection takes its share before it holds a body and gives it back once the
// body is handed on or dropped.
class sHTTPBodyMemory {
public:
    static sHTTPBodyMemory& instance();

    // Takes bytes more; false, and nothing taken, when that would pass the limit.
    bool take(std::int64_t bytes);
    void give(std::int64_t bytes);
    std::int64_t held() const { return held_.load(std::memory_order_relaxed); }
    std::int64_t limit() const { return limit_.load(std::memory_order_relaxed); }
    // For tests: a smaller (or larger) total than the server's.
    void setLimit(std::int64_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }

private:
    sHTTPBodyMemory();

    std::atomic<std::int64_t> held_{0};
    std::atomic<std::int64_t> limit_;
};

// One connection's share of the body memory; what it holds goes back when it
// is released or destroyed.
class sHTTPBodyShare {
public:
    sHTTPBodyShare() = default;
    ~sHTTPBodyShare() { release(); }
    sHTTPBodyShare(const sHTTPBodyShare&) = delete;
    sHTTPBodyShare& operator=(const sHTTPBodyShare&) = delete;

    // Makes the share at least bytes large; false when the total cannot hold it.
    bool growTo(std::int64_t bytes);
    void release();
    std::int64_t bytes() const { return bytes_; }

private:
    std::int64_t bytes_ = 0;
};
