#pragma once

#include <string>

enum class eOSInstanceClaim {
    claimed,    // this process holds the lock now
    heldElsewhere,  // another process holds it
    failed,     // the runtime folder or the lock file cannot be had
};

// One program instance per user: an exclusive flock on a file of that name in
// the runtime folder (mode 0600, never followed through a link, owned by us),
// held until the object goes or the process ends. The descriptor is
// close-on-exec, so a program the holder starts never holds the lock.
class sOSInstanceLock {
public:
    sOSInstanceLock() = default;
    ~sOSInstanceLock();
    sOSInstanceLock(const sOSInstanceLock&) = delete;
    sOSInstanceLock& operator=(const sOSInstanceLock&) = delete;

    eOSInstanceClaim claim(const std::string& fileName);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
