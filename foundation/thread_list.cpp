/*
 * Keeps a list of owned threads and applies deletions, state queries, stop requests and
 * notifications to it. Each entry is a unique_ptr, so a thread is destroyed when its pointer is
 * dropped, be it by remove, deleteEnded, deleteAll or the destructor. requestStopAll, deleteEnded
 * and notifyAll turn a thrown ereturnvalue into their own result and anything else thrown into
 * rvOSException.
 */
#include "foundation/thread_list.h"

sXPThreadList::~sXPThreadList()
{
    deleteAll();
}

ereturnvalue sXPThreadList::add(sXPThread* thread)
{
    if (thread == nullptr)
        return rvEmpty;
    threads.emplace_back(thread);
    return rvOK;
}

ereturnvalue sXPThreadList::remove(int32_t id)
{
    for (auto it = threads.begin(); it != threads.end(); ++it) {
        if ((*it)->getId() == id) {
            // Unlinked before it is deleted: its destructor may take a while to stop it.
            std::unique_ptr<sXPThread> removed = std::move(*it);
            // The iterator is invalid from here on, so the loop must be left at once; removed
            // destroys the thread as the function returns.
            threads.erase(it);
            return rvOK;
        }
    }
    return rvError;
}

ereturnvalue sXPThreadList::deleteAll()
{
    for (auto& thread : threads)
        thread.reset();
    threads.clear();
    return rvOK;
}

sXPThread* sXPThreadList::findByState(ethreadstate state) const
{
    for (const auto& thread : threads) {
        if (thread->getState() == state)
            return thread.get();
    }
    return nullptr;
}

int32_t sXPThreadList::countAlive() const
{
    int32_t alive = 0;
    for (const auto& thread : threads) {
        if (thread->getState() != threadEnded)
            ++alive;
    }
    return alive;
}

ereturnvalue sXPThreadList::requestStopAll()
{
    ereturnvalue last = rvOK;
    for (auto& thread : threads) {
        // The try stands inside the loop so that a thread that throws does not keep the later ones
        // from being asked.
        try {
            last = thread->requestStop();
        } catch (ereturnvalue code) {
            last = code;
        } catch (...) {
            last = rvOSException;
        }
    }
    return last;
}

ereturnvalue sXPThreadList::deleteEnded()
{
    try {
        // One pass: a busy listener purges before every client it accepts.
        for (auto it = threads.begin(); it != threads.end();) {
            if ((*it)->getState() != threadEnded) {
                ++it;
                continue;
            }
            // Unlinked before it is deleted, as remove does.
            std::unique_ptr<sXPThread> removed = std::move(*it);
            // erase hands back the next entry, so two ended threads in a row are both seen.
            it = threads.erase(it);
        }
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
    return rvOK;
}

bool sXPThreadList::allRunning() const
{
    if (threads.empty())
        return false;
    for (const auto& thread : threads) {
        if (thread->getState() != threadRunning)
            return false;
    }
    return true;
}

ereturnvalue sXPThreadList::tickAll()
{
    return rvOK;
}

ereturnvalue sXPThreadList::notifyAll(int32_t a, int32_t b)
{
    ereturnvalue last = rvOK;
    // Unlike in requestStopAll, a throw ends the pass, and the threads after that one are not
    // notified.
    try {
        for (auto& thread : threads)
            last = thread->notify(a, b);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
    return last;
}

int32_t sXPThreadList::getCount() const
{
    return static_cast<int32_t>(threads.size());
}
