#include "platform/os_pooled_thread.h"

#include "platform/os_adaptive_mutex.h"
#include "platform/os_last_error.h"
#include "platform/os_socket_park.h"
#include "platform/os_socket_errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <vector>

struct sOSPooledThread::sJob {
    std::function<void()> body;
    sigset_t signalMask {};
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread::id runner;
};

namespace {

using sJobPointer = std::shared_ptr<sOSPooledThread::sJob>;

// Kept threads beyond this many end when their body returns; a kept thread
// that waits this long for a body ends too, so a quiet server gives them back.
constexpr std::size_t maxIdleThreads = 256;
constexpr auto idleLifetime = std::chrono::seconds(30);
// A thread that has just become idle looks for a body this long before it
// sleeps: a busy listener hands one over within microseconds, and finding
// the thread awake spares it a wake-up, which costs more than the look.
constexpr auto awakeLook = std::chrono::microseconds(10);

// One kept thread waiting for its next body. The job is set under the
// thread's own lock, then handed raised; the thread may see it without the
// lock. The keeper's lock guards only the list of idle threads, so threads
// going idle and the hand-overs meet on it for a moment each.
struct sIdleThread {
    std::mutex lock;
    std::condition_variable wake;
    sJobPointer job;
    std::atomic<bool> handed{false};
    bool sleeping = false;
};

class sThreadKeeper {
public:
    // Gives the job to a waiting thread; false when none waits.
    bool handOver(const sJobPointer& job)
    {
        sIdleThread* waiting = nullptr;
        {
            std::lock_guard guard(lock_);
            if (idle_.empty())
                return false;
            waiting = idle_.back();
            idle_.pop_back();
        }
        // Off the list, the thread waits for this job whatever its lifetime.
        std::lock_guard guard(waiting->lock);
        waiting->job = job;
        waiting->handed.store(true, std::memory_order_release);
        if (waiting->sleeping)
            waiting->wake.notify_one();
        return true;
    }

    // The calling thread's next job, or null when it is to end.
    sJobPointer awaitNext(sIdleThread& self)
    {
        {
            std::lock_guard guard(lock_);
            if (idle_.size() >= maxIdleThreads)
                return endOf(self);
            // The most recently idle thread is reused first: it is awake, its stack warm.
            self.handed.store(false, std::memory_order_relaxed);
            idle_.push_back(&self);
        }
        const auto lookUntil = std::chrono::steady_clock::now() + awakeLook;
        while (!self.handed.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < lookUntil)
            std::this_thread::yield();
        // Handed over while awake: the job was set before handed was raised,
        // and nobody touches it any more but this thread.
        if (self.handed.load(std::memory_order_acquire))
            return std::move(self.job);
        std::unique_lock held(self.lock);
        self.sleeping = true;
        const auto isHanded = [&] { return self.handed.load(std::memory_order_relaxed); };
        if (!self.wake.wait_for(held, idleLifetime, isHanded)) {
            held.unlock();
            bool listed = false;
            {
                std::lock_guard guard(lock_);
                const auto place = std::find(idle_.begin(), idle_.end(), &self);
                listed = place != idle_.end();
                if (listed)
                    idle_.erase(place);
            }
            if (listed)
                return endOf(self);
            // A hand-over took the thread off the list meanwhile: its job comes.
            held.lock();
            self.wake.wait(held, isHanded);
        }
        self.sleeping = false;
        return std::move(self.job);
    }

private:
    // A hand-over still inside the thread's lock is let finish before the
    // thread, and its lock with it, goes.
    static sJobPointer endOf(sIdleThread& self)
    {
        std::lock_guard guard(self.lock);
        return nullptr;
    }

    sOSAdaptiveMutex lock_;
    std::vector<sIdleThread*> idle_;
};

// Never deleted: kept threads wait on it until the process ends.
sThreadKeeper& keeper()
{
    static sThreadKeeper* const theKeeper = new sThreadKeeper;
    return *theKeeper;
}

void runJob(const sJobPointer& job)
{
    pthread_sigmask(SIG_SETMASK, &job->signalMask, nullptr);
    osSetLastError(0);
    sOSSocketErrors::setLastError(0);
    {
        std::lock_guard guard(job->lock);
        job->runner = std::this_thread::get_id();
    }
    try {
        job->body();
    } catch (...) {
        // A body's exception ends the body only, never the kept thread.
    }
    job->body = nullptr;
    std::lock_guard guard(job->lock);
    job->done = true;
    job->runner = std::thread::id();
    job->doneSignal.notify_all();
}

void keptThreadMain(sJobPointer job)
{
    sIdleThread self;
    while (job) {
        runJob(job);
        job.reset();
        // Between bodies the thread serves parked sockets that are due.
        sOSSocketPark::serve();
        job = keeper().awaitNext(self);
    }
}

void* keptThreadEntry(void* argument)
{
    std::unique_ptr<sJobPointer> job(static_cast<sJobPointer*>(argument));
    keptThreadMain(std::move(*job));
    return nullptr;
}

// A detached thread with a stack of its own size, whatever the process's
// stack limit (which is what the default size would follow).
void startKeptThread(const sJobPointer& job)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int error = pthread_attr_setstacksize(&attributes, sOSPooledThread::stackBytes);
    auto argument = std::make_unique<sJobPointer>(job);
    pthread_t thread;
    if (error == 0)
        error = pthread_create(&thread, &attributes, keptThreadEntry, argument.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    argument.release();
}

}  // namespace

sOSPooledThread::sOSPooledThread() noexcept = default;

sOSPooledThread::sOSPooledThread(std::function<void()> body) : job_(std::make_shared<sJob>())
{
    job_->body = std::move(body);
    pthread_sigmask(SIG_BLOCK, nullptr, &job_->signalMask);
    if (keeper().handOver(job_))
        return;
    startKeptThread(job_);
}

sOSPooledThread::~sOSPooledThread() = default;

sOSPooledThread::sOSPooledThread(sOSPooledThread&& other) noexcept = default;

sOSPooledThread& sOSPooledThread::operator=(sOSPooledThread&& other) noexcept = default;

void sOSPooledThread::join()
{
    if (!job_)
        return;
    {
        std::unique_lock held(job_->lock);
        job_->doneSignal.wait(held, [this] { return job_->done; });
    }
    job_.reset();
}

std::thread::id sOSPooledThread::get_id() const noexcept
{
    if (!job_)
        return std::thread::id();
    std::lock_guard guard(job_->lock);
    return job_->runner;
}
