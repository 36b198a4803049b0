#pragma once

#include <cstdint>

#include "foundation/result_codes.h"

// The memory of one script run: every payload its values and arrays allocate
// (cells, texts, dates) and every byte it appends to its program's outputs is
// charged here; a charge that would pass the limit fails with 3 (Mem Alloc)
// before anything changes. A run installs its budget on its thread with
// sScriptBudgetScope; outside a run nothing is charged.
//
// A block remembers only whether it was charged, not to which budget: when it
// is freed the budget in force is credited (never below 0). Values never cross
// between runs, so that is the budget that paid for it, and a block that
// outlives its run can never reach a budget that is gone.
class sScriptMemoryBudget {
public:
    static constexpr std::int64_t kDefaultLimit = std::int64_t{256} * 1024 * 1024;

    explicit sScriptMemoryBudget(std::int64_t limit = kDefaultLimit) noexcept : limit_(limit) {}
    sScriptMemoryBudget(const sScriptMemoryBudget&) = delete;
    sScriptMemoryBudget& operator=(const sScriptMemoryBudget&) = delete;

    // False (and nothing charged) when used + bytes would pass the limit.
    bool tryCharge(std::int64_t bytes) noexcept
    {
        if (bytes > limit_ - used_) return false;
        used_ += bytes;
        return true;
    }
    void release(std::int64_t bytes) noexcept { used_ = bytes >= used_ ? 0 : used_ - bytes; }

    std::int64_t used() const noexcept { return used_; }
    std::int64_t limit() const noexcept { return limit_; }
    void setLimit(std::int64_t limit) noexcept { limit_ = limit; }
    void reset() noexcept { used_ = 0; }

    // The budget installed on the calling thread, or none.
    static sScriptMemoryBudget* current() noexcept { return current_; }

private:
    friend class sScriptBudgetScope;
    // Inline with a constant initialiser, so every access is a plain thread-local
    // load rather than a call through an initialisation wrapper.
    static inline thread_local sScriptMemoryBudget* current_ = nullptr;

    std::int64_t limit_;
    std::int64_t used_ = 0;
};

// Installs a budget on the calling thread for its lifetime and restores the
// one before (none, or an outer run's) at the end. A null budget suspends
// charging, for work that belongs to no run.
class sScriptBudgetScope {
public:
    explicit sScriptBudgetScope(sScriptMemoryBudget* budget) noexcept : previous_(sScriptMemoryBudget::current_)
    {
        sScriptMemoryBudget::current_ = budget;
    }
    ~sScriptBudgetScope() { sScriptMemoryBudget::current_ = previous_; }
    sScriptBudgetScope(const sScriptBudgetScope&) = delete;
    sScriptBudgetScope& operator=(const sScriptBudgetScope&) = delete;

private:
    sScriptMemoryBudget* previous_;
};

// Charges the budget in force: true when charged, false when there is none;
// throws rvMemAlloc when the charge would pass the limit.
inline bool scriptCharge(std::int64_t bytes)
{
    sScriptMemoryBudget* budget = sScriptMemoryBudget::current();
    if (!budget) return false;
    if (!budget->tryCharge(bytes)) throw rvMemAlloc;
    return true;
}

// Credits the budget in force for a block that was charged.
inline void scriptRelease(std::int64_t bytes) noexcept
{
    if (sScriptMemoryBudget* budget = sScriptMemoryBudget::current()) budget->release(bytes);
}
