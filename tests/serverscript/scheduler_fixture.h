#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "serverscript/scheduler.h"
#include "serverscript/wait_clock.h"

// A fresh scheduler on a clock that moves only when the test moves it.
class SchedulerTest : public ::testing::Test {
protected:
    static inline sXPFileTime fakeNow{sXPFileTime(133000000000000000)};

    static sXPFileTime fakeClock() { return fakeNow; }

    void SetUp() override
    {
        sScriptScheduler::destroyInstance();
        setScriptWaitClock(fakeClock);
        scheduler = sScriptScheduler::instance();
    }

    void TearDown() override
    {
        sScriptScheduler::destroyInstance();
        setScriptWaitClock(nullptr);
    }

    static void advanceMillis(std::int64_t millis) { fakeNow.addMillis(sXPTimeSpanMillis(millis)); }
    static void advanceSeconds(std::int64_t seconds) { fakeNow.addSeconds(sXPTimeSpanSeconds(seconds)); }

    std::int64_t nextWake()
    {
        sXPTimeSpanMillis span;
        scheduler->purgeWaits(span);
        return span.count;
    }

    // Whether an object with that id is still there (testing a sleep or a job's
    // completion takes nothing from it).
    bool exists(std::int32_t waitId) { return scheduler->testWait(waitId) != rvNotFound; }

    // Lists a new job (not loaded: these tests never step it).
    ereturnvalue listNewJob(std::int32_t& jobId, bool waitedOn)
    {
        auto job = std::make_unique<sScriptJob>();
        jobId = job->id;
        return scheduler->listJob(job, waitedOn);
    }

    sScriptScheduler* scheduler = nullptr;
};
