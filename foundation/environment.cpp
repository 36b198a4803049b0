#include "foundation/environment.h"

#include "foundation/byte_buffer.h"
#include "foundation/string_utils.h"

#include "platform/os_environment.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<sXPProcessEnvironment*> processCopy{nullptr};
std::mutex processCopyLock;

using sVariableMap = std::map<std::string, std::string>;
constexpr std::size_t kSpareMapsPerThread = 4;

// The thread's given-back maps live behind a plain pointer, so that a map
// released while the thread (or the process) ends, after the owner below is
// gone, finds none and is simply emptied.
thread_local std::vector<sVariableMap>* spareMaps = nullptr;
thread_local bool spareMapsGone = false;

struct sSpareMapsOwner {
    ~sSpareMapsOwner()
    {
        delete spareMaps;
        spareMaps = nullptr;
        spareMapsGone = true;
    }
};
thread_local sSpareMapsOwner spareMapsOwner;

std::vector<sVariableMap>* threadSpareMaps()
{
    if (spareMaps == nullptr && !spareMapsGone) {
        static_cast<void>(&spareMapsOwner);
        spareMaps = new std::vector<sVariableMap>();
        spareMaps->reserve(kSpareMapsPerThread);
    }
    return spareMaps;
}

}  // namespace

void copyVariableMap(sVariableMap& target, const sVariableMap& source)
{
    if (&target == &source)
        return;
    if (target.empty() && !source.empty()) {
        std::vector<sVariableMap>* spare = threadSpareMaps();
        if (spare != nullptr && !spare->empty()) {
            target.swap(spare->back());
            spare->pop_back();
        }
    }
    // Assignment reuses the target's nodes and the capacity of their texts.
    target = source;
}

void releaseVariableMap(sVariableMap& variables) noexcept
{
    if (!variables.empty() && spareMaps != nullptr && spareMaps->size() < kSpareMapsPerThread) {
        spareMaps->emplace_back();
        spareMaps->back().swap(variables);
        return;
    }
    variables.clear();
}

void sXPEnvironment::set(std::string_view name, std::string_view value, bool keepEmpty)
{
    if (name.empty())
        return;
    std::string upper;
    strToUpperCase(name, upper);
    if (value.empty() && !keepEmpty)
        variables_.erase(upper);
    else
        variables_.insert_or_assign(std::move(upper), std::string(value));
}

ereturnvalue sXPEnvironment::get(const std::string& name, std::string& value) const
{
    std::string upper;
    strToUpperCase(name, upper);
    const auto found = variables_.find(upper);
    if (found == variables_.end())
        return rvEmpty;
    value = found->second;
    return rvOK;
}

void sXPEnvironment::parseLine(const std::string& line)
{
    std::string name, value;
    if (strSplitFirst(line, name, value, "="))
        set(name, value, false);
}

void sXPEnvironment::assign(const sXPEnvironment& other)
{
    copyVariableMap(variables_, other.variables_);
}

void sXPEnvironment::assignMap(const std::map<std::string, std::string>& variables)
{
    copyVariableMap(variables_, variables);
}

ereturnvalue sXPEnvironment::loadFromProcess()
{
    clear();
    std::vector<std::string> strings;
    sOSEnvironment::processStrings(strings);
    for (const auto& line : strings)
        parseLine(line);
    return isEmpty() ? rvEmpty : rvOK;
}

ereturnvalue sXPEnvironment::loadProcessEnvironment()
{
    assign(sXPProcessEnvironment::instance());
    return isEmpty() ? rvEmpty : rvOK;
}

ereturnvalue sXPEnvironment::toBlock(sXPByteBuffer& buffer) const
{
    buffer.clear();
    for (const auto& [name, value] : variables_) {
        buffer.appendString(name);
        buffer.appendChar('=');
        buffer.appendString(value);
        buffer.appendChar('\0');
    }
    buffer.appendChar('\0');
    buffer.appendChar('\0');
    return isEmpty() ? rvEmpty : rvOK;
}

sXPProcessEnvironment::sXPProcessEnvironment()
{
    loadFromProcess();
}

const sXPProcessEnvironment& sXPProcessEnvironment::instance()
{
    if (sXPProcessEnvironment* copy = processCopy.load(std::memory_order_acquire))
        return *copy;
    std::lock_guard<std::mutex> hold(processCopyLock);
    sXPProcessEnvironment* copy = processCopy.load(std::memory_order_relaxed);
    if (copy == nullptr) {
        copy = new sXPProcessEnvironment();
        processCopy.store(copy, std::memory_order_release);
    }
    return *copy;
}

void sXPProcessEnvironment::destroyInstance()
{
    std::lock_guard<std::mutex> hold(processCopyLock);
    delete processCopy.exchange(nullptr, std::memory_order_acq_rel);
}
