#pragma once

#include <cstddef>

// A mutex that, when it is held, tries again for a short while before the
// caller is put to sleep. For locks that many threads take for a few dozen
// nanoseconds at a time: waking a sleeping thread costs far more than the
// wait would have. Usable with std::lock_guard, std::unique_lock and
// std::condition_variable_any.
class sOSAdaptiveMutex {
public:
    sOSAdaptiveMutex();
    ~sOSAdaptiveMutex();
    sOSAdaptiveMutex(const sOSAdaptiveMutex&) = delete;
    sOSAdaptiveMutex& operator=(const sOSAdaptiveMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    // The system's mutex, kept opaque so that no system header leaks out.
    static constexpr std::size_t storageBytes = 64;
    alignas(16) unsigned char storage_[storageBytes];
};
