/*
 * Tests sOSPooledThread, which offers the interface of a standard thread but runs its bodies on
 * threads that are kept and used again. The tests check both sides of that: reuse really happens,
 * and a body cannot notice what an earlier one left behind. Bodies pass their findings out through
 * captured references, which are read after a join or through atomics. The last test puts the
 * handover between starters and idle threads under load.
 */
#include "platform/os_pooled_thread.h"

#include "platform/os_last_error.h"
#include "platform/os_socket_errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs body on a kept thread, waits for it, and gives a moment for the
// thread to become idle again, so that the next body can have it.
std::thread::id runAndJoin(std::function<void()> body)
{
    std::thread::id ranOn;
    sOSPooledThread thread([&] {
        ranOn = std::this_thread::get_id();
        body();
    });
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ranOn;
}

bool blocks(int signal)
{
    sigset_t mask;
    // With a null new set the call only reads the current mask, and its first argument has no
    // effect.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

}  // namespace

TEST(PooledThread, BodiesOneAfterAnotherShareKeptThreads)
{
    std::set<std::thread::id> used;
    for (int i = 0; i < 20; ++i)
        used.insert(runAndJoin([] {}));
    EXPECT_FALSE(used.count(std::this_thread::get_id()));
    // Twenty bodies may use up to three threads, not just one, because a thread may not be idle
    // again within the pause when the next body starts.
    EXPECT_LE(used.size(), 3u);
}

TEST(PooledThread, JoinWaitsForTheBodyAndIdNamesItsThreadWhileItRuns)
{
    std::atomic<bool> begun{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread::id inside;
    sOSPooledThread thread([&] {
        inside = std::this_thread::get_id();
        // Set after inside is written, so once the test sees begun it can read inside without a
        // race.
        begun = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    while (!begun)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The body is held until release is set, so the id is compared while it is surely still
    // running.
    EXPECT_EQ(thread.get_id(), inside);
    release = true;
    thread.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(thread.get_id(), std::thread::id());
    EXPECT_EQ(sOSPooledThread().get_id(), std::thread::id());
}

TEST(PooledThread, EachBodyStartsAsOnAThreadOfItsOwn)
{
    // A body that leaves errors and a changed mask behind, then one after it,
    // most likely on the same kept thread.
    const bool starterBlocksUsr2 = blocks(SIGUSR2);
    runAndJoin([starterBlocksUsr2] {
        osSetLastError(42);
        sOSSocketErrors::setLastError(10054);
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        // Turns SIGUSR2 to the opposite of the starter's state, so that a leftover mask is
        // detected whichever way the test program was started.
        pthread_sigmask(starterBlocksUsr2 ? SIG_UNBLOCK : SIG_BLOCK, &usr2, nullptr);
        throw std::runtime_error("a body's exception ends the body only");
    });
    // These start at values that the checks reject, so a second body that never ran cannot pass
    // for a clean one.
    int lastError = -1;
    int lastSocketError = -1;
    bool blocksUsr2 = !starterBlocksUsr2;
    runAndJoin([&] {
        lastError = osLastError();
        lastSocketError = sOSSocketErrors::lastError();
        blocksUsr2 = blocks(SIGUSR2);
    });
    EXPECT_EQ(lastError, 0);
    EXPECT_EQ(lastSocketError, 0);
    EXPECT_EQ(blocksUsr2, starterBlocksUsr2);
}

TEST(PooledThread, DetachedBodyRunsToItsEnd)
{
    // Declared outside the inner scope because the body writes to it after the thread object is
    // gone.
    std::atomic<bool> done{false};
    {
        sOSPooledThread thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            done = true;
        });
        thread.detach();
        EXPECT_FALSE(thread.joinable());
    }
    // Nothing can be joined after a detach, so the flag is polled, with about two seconds as the
    // limit.
    for (int waited = 0; !done && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done);
}

TEST(PooledThread, KeptThreadsHaveTheirOwnStackSize)
{
    std::size_t stack = 0;
    runAndJoin([&] {
        pthread_attr_t attributes;
        // ASSERT returns from the lambda only. stack then keeps its 0, and the check after the
        // join fails as well.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    });
    EXPECT_GE(stack, sOSPooledThread::stackBytes);
}

TEST(PooledThread, ManyStartersAndEndingBodiesEachBodyRunsOnce)
{
    // Starters hand bodies to threads that are going idle at the same time,
    // some asleep and some still looking: every body runs exactly once.
    constexpr int starters = 8;
    constexpr int bodiesEach = 400;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < starters; ++s)
        threads.emplace_back([&ran, s] {
            for (int i = 0; i < bodiesEach; ++i) {
                // ran is shared by reference, while the outer lambda copies s, which changes as
                // the loop goes on.
                sOSPooledThread body([&ran] { ran.fetch_add(1); });
                body.join();
                // The pauses are staggered: starter 0 rests at i = 0, 50, 100 and so on, starter 1
                // at 49, 99 and so on. Some kept threads thus find work at once while others have
                // gone to sleep.
                if ((i + s) % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (std::thread& t : threads)
        t.join();
    // 8 starters with 400 bodies each make 3200; a lost body gives less, a repeated one more.
    EXPECT_EQ(ran.load(), starters * bodiesEach);
}
