/*
 * Keeps compiled pages in a list ordered by use, with a map from page path to list position. Both
 * hold the same entries and change together under one lock. A lookup copies the shared pointer
 * out, checks the files unlocked, then locks again to move the entry to the front.
 */
#include "serverscript/script_program_store.h"

sScriptProgramStore& sScriptProgramStore::instance()
{
    static sScriptProgramStore store;
    return store;
}

std::shared_ptr<const sStoredScriptProgram> sScriptProgramStore::find(const sScriptFileStamp& page)
{
    std::shared_ptr<const sStoredScriptProgram> entry;
    {
        std::lock_guard guard(lock_);
        auto found = byPath_.find(page.path);
        if (found == byPath_.end())
            return nullptr;
        // This copy keeps the entry alive if another thread evicts it during the file checks.
        entry = *found->second;
    }
    // The includes are looked at without the lock.
    if (!sameFileStatus(entry->page.status, page.status) || !allUnchanged(entry->includes)) {
        drop(entry);
        return nullptr;
    }
    std::lock_guard guard(lock_);
    auto found = byPath_.find(page.path);
    // The entry may have been replaced or evicted meanwhile, hence the second search and the
    // pointer comparison. splice moves the node without invalidating the iterator in the map.
    if (found != byPath_.end() && *found->second == entry)
        recent_.splice(recent_.begin(), recent_, found->second);
    return entry;
}

void sScriptProgramStore::keep(std::shared_ptr<const sStoredScriptProgram> entry)
{
    // A capacity of 0 turns keeping off.
    if (!entry || capacity_ == 0)
        return;
    std::lock_guard guard(lock_);
    auto found = byPath_.find(entry->page.path);
    if (found != byPath_.end()) {
        recent_.erase(found->second);
        byPath_.erase(found);
    }
    recent_.push_front(std::move(entry));
    // entry was moved from, so the path is read from the list's front.
    byPath_[recent_.front()->page.path] = recent_.begin();
    while (recent_.size() > capacity_) {
        // The map goes first, because its key is read from the entry about to be popped. With
        // capacity 2 and B, A in the list, keeping C leaves C, B.
        byPath_.erase(recent_.back()->page.path);
        recent_.pop_back();
    }
}

void sScriptProgramStore::drop(const std::shared_ptr<const sStoredScriptProgram>& entry)
{
    std::lock_guard guard(lock_);
    auto found = byPath_.find(entry->page.path);
    // A newer entry kept under the same path since the lookup is left alone.
    if (found != byPath_.end() && *found->second == entry) {
        recent_.erase(found->second);
        byPath_.erase(found);
    }
}

void sScriptProgramStore::clear()
{
    std::lock_guard guard(lock_);
    byPath_.clear();
    recent_.clear();
}

std::size_t sScriptProgramStore::size() const
{
    std::lock_guard guard(lock_);
    return recent_.size();
}
