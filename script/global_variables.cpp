/*
 * Keeps one process-wide map of named texts behind an instance made on demand. The instance
 * pointer is read atomically, so once it is set callers reach the object without the creation
 * mutex, which serialises only making and deleting it. Reads and writes of the map take the
 * object's own critical section instead.
 */
#include "script/global_variables.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<sScriptGlobalVariables*> current{nullptr};
std::mutex creation;

}  // namespace

sScriptGlobalVariables& sScriptGlobalVariables::instance() {
    if (sScriptGlobalVariables* made = current.load(std::memory_order_acquire)) return *made;
    std::lock_guard<std::mutex> guard(creation);
    // A thread that waited for the mutex may find the instance already made, so the pointer is
    // read again; relaxed order is enough because the mutex synchronises the two threads.
    sScriptGlobalVariables* made = current.load(std::memory_order_relaxed);
    if (!made) {
        made = new sScriptGlobalVariables();
        current.store(made, std::memory_order_release);
    }
    return *made;
}

void sScriptGlobalVariables::destroyInstance() {
    std::lock_guard<std::mutex> guard(creation);
    // References handed out by instance() dangle after this, so their users must be finished. With
    // no instance, the delete of null does nothing.
    delete current.exchange(nullptr, std::memory_order_acq_rel);
}

sScriptGlobalVariables::~sScriptGlobalVariables() { clear(); }

ereturnvalue sScriptGlobalVariables::set(std::string_view name, std::string_view value) {
    if (name.empty()) return rvEmpty;
    // The copies are made before the lock is taken; under it the texts only move.
    std::string key(name), text(value);
    std::lock_guard<sXPCriticalSection> guard(*this);
    variables_.insert_or_assign(std::move(key), std::move(text));
    return rvOK;
}

ereturnvalue sScriptGlobalVariables::get(std::string_view name, std::string& value) {
    value.clear();
    if (name.empty()) return rvEmpty;
    std::lock_guard<sXPCriticalSection> guard(*this);
    auto found = variables_.find(name);
    if (found == variables_.end()) return rvNotFound;
    value = found->second;
    return rvOK;
}

void sScriptGlobalVariables::clear() {
    std::map<std::string, std::string, std::less<>> gone;
    {
        std::lock_guard<sXPCriticalSection> guard(*this);
        gone.swap(variables_);
    }  // the texts are freed outside the lock
}
