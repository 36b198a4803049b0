/*
 * Puts sXPThreadList through its duties as owner of heap-allocated threads: adding, removing,
 * querying by state, and passing stop requests and notifications on to its members. Threads are
 * created with new and handed over through add; from then on the list deletes them, so a test's
 * raw pointer is valid just as long as the list holds that thread. Two subclasses of the fixture
 * thread make effects visible, one by recording its id on deletion, the other by throwing from
 * hooks the list calls. Where a running state matters, waitRunning follows start, because start
 * can return before the body has begun.
 */
#include "foundation/thread_list.h"

#include "tests/foundation/thread_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Reports its deletion, so tests see which threads the list deleted.
class TrackedThread : public TestThread {
public:
    TrackedThread(std::vector<int32_t>& deleted, Body body = {}, bool stoppable = true)
        : TestThread(std::move(body), stoppable), deleted(deleted)
    {
    }
    ~TrackedThread() override
    {
        // Stopping comes before the id is recorded, so an entry in the vector also tells that the
        // thread was stopped first. The base destructor calls stop again, which is harmless on a
        // thread already stopped.
        stop();
        deleted.push_back(getId());
    }
    // Refers to the test's own vector. Declare that vector before the list, so that it still
    // exists when the list's destructor deletes its threads.
    std::vector<int32_t>& deleted;
};

// Throws from requestStop and notify.
class ThrowingThread : public TestThread {
public:
    explicit ThrowingThread(bool throwCode) : throwCode(throwCode) {}
    ~ThrowingThread() override { stop(); }
    ereturnvalue requestStop() override { return fail(); }
    ereturnvalue notify(int32_t, int32_t) override { return fail(); }
    // Leaves by an exception on both paths; the return type just lets the two hooks write `return
    // fail()`.
    ereturnvalue fail()
    {
        // The list treats the two kinds differently: a thrown ereturnvalue is passed on as the
        // result, while another exception becomes rvOSException.
        if (throwCode)
            throw rvDataError;
        throw std::runtime_error("not a code");
    }
    bool throwCode;
};

}  // namespace

TEST(ThreadList, AddRemoveAndDeleteOwnTheThreads)
{
    std::vector<int32_t> deleted;
    sXPThreadList list;
    // A null thread is refused and takes no place, which the count of 3 below confirms.
    EXPECT_EQ(list.add(nullptr), rvEmpty);
    auto* a = new TrackedThread(deleted);
    auto* b = new TrackedThread(deleted, TestThread::untilStopRequested);
    auto* c = new TrackedThread(deleted);
    for (auto* t : {a, b, c})
        EXPECT_EQ(list.add(t), rvOK);
    EXPECT_EQ(list.getCount(), 3);
    const int32_t idA = a->getId(), idB = b->getId(), idC = c->getId();

    // An id that none of the three threads has: the call fails and removes nothing.
    EXPECT_EQ(list.remove(idC + 1000), rvError);
    ASSERT_EQ(b->start(), rvOK);
    b->waitRunning();
    // Removing a running thread stops it before deleting it.
    EXPECT_EQ(list.remove(idB), rvOK);
    EXPECT_EQ(deleted, std::vector<int32_t>{idB});
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.deleteAll(), rvOK);
    // The deletion order is that of adding: idB is there from the remove above, then a and c
    // follow.
    EXPECT_EQ(deleted, (std::vector<int32_t>{idB, idA, idC}));
    EXPECT_EQ(list.getCount(), 0);
}

TEST(ThreadList, StateQueries)
{
    sXPThreadList list;
    // An empty list answers false here, not the "true for no members" one might expect.
    EXPECT_FALSE(list.allRunning());
    EXPECT_EQ(list.countAlive(), 0);
    EXPECT_EQ(list.findByState(threadCreated), nullptr);

    auto* running = new TestThread(TestThread::untilStopRequested);
    auto* ended = new TestThread();
    auto* created = new TestThread();
    list.add(running);
    list.add(ended);
    ASSERT_EQ(running->start(), rvOK);
    running->waitRunning();
    EXPECT_FALSE(list.allRunning());  // `ended` has not started yet
    ASSERT_EQ(ended->start(), rvOK);
    // The empty body returns at once, so stop serves as a wait that makes threadEnded certain
    // before the queries.
    ended->stop();
    list.add(created);

    EXPECT_EQ(list.countAlive(), 2);  // created threads count as alive
    EXPECT_FALSE(list.allRunning());
    EXPECT_EQ(list.findByState(threadRunning), running);
    EXPECT_EQ(list.findByState(threadEnded), ended);
    EXPECT_EQ(list.findByState(threadCreated), created);

    EXPECT_EQ(list.deleteEnded(), rvOK);
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.findByState(threadEnded), nullptr);
    // With the ended thread deleted and the created one removed, just `running` is left, so
    // allRunning turns true.
    EXPECT_EQ(list.remove(created->getId()), rvOK);
    EXPECT_TRUE(list.allRunning());
    EXPECT_EQ(list.tickAll(), rvOK);
}

// A later thread's result replaces an earlier one: kinds {1, 0} give rvNotSupported, then rvOK,
// and the call returns rvOK.
TEST(ThreadList, RequestStopAllGivesTheLastResult)
{
    struct Case {
        const char* what;
        std::vector<int> kinds;  // 0 stoppable, 1 without stop support, 2 throws a code, 3 throws
        ereturnvalue expected;
    };
    const Case cases[] = {
        {"empty list", {}, rvOK},
        {"last one stoppable", {1, 0}, rvOK},
        {"last one without support", {0, 1}, rvNotSupported},
        {"thrown code", {2}, rvDataError},
        {"other exception", {3}, rvOSException},
        {"a throw does not end the loop", {3, 0}, rvOK},
    };
    for (const auto& c : cases) {
        sXPThreadList list;
        std::vector<sXPThread*> threads;
        for (int kind : c.kinds) {
            sXPThread* t = kind >= 2 ? static_cast<sXPThread*>(new ThrowingThread(kind == 2))
                                     : new TestThread({}, kind == 0);
            threads.push_back(t);
            list.add(t);
        }
        EXPECT_EQ(list.requestStopAll(), c.expected) << c.what;
        for (size_t i = 0; i < threads.size(); ++i) {
            // Stoppable threads carry the request although they were not started. In {3, 0} this
            // also proves that the second thread was asked after the first threw.
            if (c.kinds[i] == 0) {
                EXPECT_TRUE(threads[i]->isStopRequested()) << c.what << " thread " << i;
            }
        }
    }
}

// A throw ends this loop, unlike the one in requestStopAll, so threads behind the throwing one are
// not told.
TEST(ThreadList, NotifyAllStopsAtAThrow)
{
    struct Case {
        const char* what;
        bool throwCode;
        ereturnvalue expected;
    };
    for (const Case c : {Case{"thrown code", true, rvDataError}, Case{"other exception", false, rvOSException}}) {
        sXPThreadList list;
        auto* first = new TestThread();
        auto* last = new TestThread();
        list.add(first);
        list.add(new ThrowingThread(c.throwCode));
        list.add(last);
        EXPECT_EQ(list.notifyAll(7, 8), c.expected) << c.what;
        EXPECT_EQ(first->lastNotify, 7) << c.what;
        // lastNotify starts at 0 and 7 was sent, so 0 means the call did not get this far.
        EXPECT_EQ(last->lastNotify, 0) << c.what;
    }

    sXPThreadList list;
    EXPECT_EQ(list.notifyAll(1, 2), rvOK);
    auto* a = new TestThread();
    auto* b = new TestThread();
    // A failure that is returned, not thrown, does not end the loop: b is still notified and its
    // rvOK replaces rvFailed.
    a->notifyResult = rvFailed;
    list.add(a);
    list.add(b);
    EXPECT_EQ(list.notifyAll(3, 4), rvOK);  // the last thread's answer
    EXPECT_EQ(a->lastNotify, 3);
}

TEST(ThreadList, DestructorStopsRunningThreads)
{
    std::vector<int32_t> deleted;
    {
        sXPThreadList list;
        auto* t = new TrackedThread(deleted, TestThread::untilStopRequested);
        list.add(t);
        ASSERT_EQ(t->start(), rvOK);
        t->waitRunning();
    }
    // Reaching this line means the list's destructor ended a body that polls until asked to stop;
    // one entry means one deletion.
    EXPECT_EQ(deleted.size(), 1u);
}
