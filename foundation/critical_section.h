#pragma once

#include <mutex>

// The lock every shared object embeds (as a base or a member) and takes around
// its public operations. Recursive: the owning thread may enter again.
// lock/unlock make it usable with std::lock_guard and std::scoped_lock.
class sXPCriticalSection {
public:
    sXPCriticalSection() = default;
    virtual ~sXPCriticalSection() = default;
    sXPCriticalSection(const sXPCriticalSection&) = delete;
    sXPCriticalSection& operator=(const sXPCriticalSection&) = delete;

    void enter() { mutex.lock(); }
    void leave() { mutex.unlock(); }
    // Returns once no other thread holds the lock; used before tearing an object down.
    void barrier()
    {
        enter();
        leave();
    }

    void lock() { enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex;
};
