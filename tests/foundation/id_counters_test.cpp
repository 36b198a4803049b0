/*
 * Checks the three number series of sXPIdCounters, for threads, jobs and waits. Each counts from 1
 * by itself, hands out distinct numbers to concurrent callers, and starts over after reset or once
 * the shared instance has been destroyed and made again.
 */
#include "foundation/id_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(IdCounters, SeriesAreIndependentAndStartAtOne)
{
    sXPIdCounters counters;
    EXPECT_EQ(counters.nextThreadId(), 1);
    EXPECT_EQ(counters.nextThreadId(), 2);
    EXPECT_EQ(counters.nextThreadId(), 3);
    EXPECT_EQ(counters.nextJobId(), 1);
    EXPECT_EQ(counters.nextWaitId(), 1);
    EXPECT_EQ(counters.nextJobId(), 2);
    counters.reset();
    EXPECT_EQ(counters.nextThreadId(), 1);
    EXPECT_EQ(counters.nextJobId(), 1);
    EXPECT_EQ(counters.nextWaitId(), 1);
}

TEST(IdCounters, ConcurrentCallersGetDistinctConsecutiveNumbers)
{
    sXPIdCounters counters;
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // Each thread fills a list of its own, so the counter is the only thing the threads share
    // while they run.
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(counters.nextWaitId());
        });
    }
    for (auto& t : threads)
        t.join();
    std::vector<int32_t> all;
    for (const auto& list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // After sorting, the 16000 numbers must be exactly 1 to 16000; a duplicate or a gap would
    // break the match at its position.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<int32_t>(i + 1));
}

TEST(IdCounters, InstanceLivesUntilDestroyed)
{
    sXPIdCounters::destroyInstance();
    sXPIdCounters* counters = sXPIdCounters::instance();
    EXPECT_EQ(sXPIdCounters::instance(), counters);
    counters->nextThreadId();
    counters->nextThreadId();
    EXPECT_EQ(counters->nextJobId(), 1);
    sXPIdCounters::destroyInstance();
    // The instance has to be fetched again, since the old pointer is no longer valid after
    // destroyInstance.
    counters = sXPIdCounters::instance();
    EXPECT_EQ(counters->nextThreadId(), 1);
    EXPECT_EQ(counters->nextJobId(), 1);
    EXPECT_EQ(counters->nextWaitId(), 1);
}
