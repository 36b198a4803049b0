#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

// A std::thread look-alike whose operating-system threads are kept for reuse.
// A body runs on a kept thread that waits idle, or on a new one when none
// waits; afterwards the thread waits a while for the next body instead of
// ending. Making and ending a thread costs far more than the short bodies of
// a busy server (one per connection), and each thread that ends makes the
// system flush the address caches of every core as its stack goes.
//
// Each body starts as on a thread of its own: with the signal mask of the
// thread that started it and no last error. join waits until the body has
// returned; the kept thread is not part of it.
class sOSPooledThread {
public:
    // The stack of every kept thread. Connection threads and the background
    // worker compile and run scripts on theirs, so it is set explicitly rather
    // than left to the process's stack limit.
    static constexpr std::size_t stackBytes = std::size_t{8} * 1024 * 1024;

    sOSPooledThread() noexcept;
    // Throws std::system_error, as std::thread does, when no thread can be had.
    explicit sOSPooledThread(std::function<void()> body);
    // A body still joinable runs on unwatched (where std::thread would abort).
    ~sOSPooledThread();
    sOSPooledThread(sOSPooledThread&& other) noexcept;
    sOSPooledThread& operator=(sOSPooledThread&& other) noexcept;
    sOSPooledThread(const sOSPooledThread&) = delete;
    sOSPooledThread& operator=(const sOSPooledThread&) = delete;

    bool joinable() const noexcept { return job_ != nullptr; }
    // Waits until the body has returned; not joinable afterwards.
    void join();
    void detach() noexcept { job_.reset(); }
    // The thread that runs the body while it runs; the default id before it
    // begins and after it has returned.
    std::thread::id get_id() const noexcept;

    struct sJob;

private:
    std::shared_ptr<sJob> job_;
};
