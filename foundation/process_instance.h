#pragma once

#include <atomic>

// Holds a process-wide object that is made on first use and deleted on request.
// The pointer is atomic, so a first use racing on two threads still makes one object.
template <class T>
class sXPProcessInstance {
public:
    T* get()
    {
        T* current = pointer.load(std::memory_order_acquire);
        if (current != nullptr)
            return current;
        T* made = new T;
        if (pointer.compare_exchange_strong(current, made, std::memory_order_acq_rel))
            return made;
        delete made;
        return current;
    }

    void destroy() { delete pointer.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<T*> pointer{nullptr};
};
