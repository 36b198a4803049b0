/*
 * Checks with real threads that sXPCriticalSection can be entered again by its owner, keeps other
 * threads out, and lets barrier wait for the current holder.
 */
#include "foundation/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(CriticalSection, OwnerMayEnterAgain)
{
    sXPCriticalSection cs;
    cs.enter();
    cs.enter();
    cs.leave();
    // Still held once: another thread must not get in until the last leave.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        cs.enter();
        entered = true;
        cs.leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause only gives the other thread time to get in wrongly; a slow start cannot make this
    // check fail.
    EXPECT_FALSE(entered);
    cs.leave();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, SerialisesWriters)
{
    sXPCriticalSection cs;
    long counter = 0;  // guarded by cs only
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard guard(cs);
                ++counter;
            }
        });
    }
    // Joining first makes the plain counter readable here without the lock.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CriticalSection, BarrierWaitsForTheHolder)
{
    sXPCriticalSection cs;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        cs.enter();
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        released = true;
        cs.leave();
    });
    // Without this wait, barrier could run before the holder has entered and return at once.
    while (!holding)
        std::this_thread::yield();
    cs.barrier();
    EXPECT_TRUE(released);
    holder.join();
}
