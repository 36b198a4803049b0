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
using sVariableNode = sVariableMap::node_type;
constexpr std::size_t kSpareMapsPerThread = 4;
constexpr std::size_t kSpareNodesPerThread = 256;
// A map that held more text than this is freed, not kept, and single nodes
// are kept only while their texts together stay below it: one large request
// must not leave its memory held by the thread, and a server keeps many threads.
constexpr std::size_t kSpareTextBytes = 16 * 1024;

// What the thread's maps gave back: whole maps, and single nodes that a copy
// or a set took out of one.
struct sSpareVariables {
    std::vector<sVariableMap> maps;
    std::vector<sVariableNode> nodes;
    std::size_t nodeTextBytes = 0;
};

// Behind a plain pointer, so that a map released while the thread (or the
// process) ends, after the owner below is gone, finds none and is simply
// emptied.
thread_local sSpareVariables* spare = nullptr;
thread_local bool spareGone = false;

struct sSpareVariablesOwner {
    ~sSpareVariablesOwner()
    {
        delete spare;
        spare = nullptr;
        spareGone = true;
    }
};
thread_local sSpareVariablesOwner spareOwner;

sSpareVariables* threadSpare()
{
    if (spare == nullptr && !spareGone) {
        static_cast<void>(&spareOwner);
        spare = new sSpareVariables();
        spare->maps.reserve(kSpareMapsPerThread);
        spare->nodes.reserve(kSpareNodesPerThread);
    }
    return spare;
}

std::size_t textBytes(const std::string& name, const std::string& value)
{
    return name.capacity() + value.capacity();
}

// A node with its texts' capacity from what the thread gave back, or an
// empty handle.
sVariableNode takeSpareNode()
{
    if (spare == nullptr)
        return {};
    if (!spare->nodes.empty()) {
        sVariableNode node = std::move(spare->nodes.back());
        spare->nodes.pop_back();
        spare->nodeTextBytes -= textBytes(node.key(), node.mapped());
        return node;
    }
    if (spare->maps.empty())
        return {};
    sVariableMap& map = spare->maps.back();
    sVariableNode node = map.extract(map.begin());
    if (map.empty())
        spare->maps.pop_back();
    return node;
}

void keepSpareNode(sVariableNode&& node) noexcept
{
    if (spare == nullptr || spare->nodes.size() >= kSpareNodesPerThread)
        return;
    const std::size_t bytes = textBytes(node.key(), node.mapped());
    if (spare->nodeTextBytes + bytes > kSpareTextBytes)
        return;
    spare->nodeTextBytes += bytes;
    spare->nodes.push_back(std::move(node));
}

bool smallEnoughToKeep(const sVariableMap& variables)
{
    std::size_t bytes = 0;
    for (const auto& [name, value] : variables) {
        bytes += textBytes(name, value);
        if (bytes > kSpareTextBytes)
            return false;
    }
    return true;
}

// Takes the node out of the map and keeps it for a later insert.
sVariableMap::iterator dropNode(sVariableMap& map, sVariableMap::iterator at) noexcept
{
    const auto next = std::next(at);
    keepSpareNode(map.extract(at));
    return next;
}

// Adds name and value before hint (where the name belongs), in a spare node
// when there is one.
void placeVariable(sVariableMap& map, sVariableMap::const_iterator hint, std::string_view name, std::string_view value)
{
    sVariableNode node = takeSpareNode();
    if (node.empty()) {
        map.emplace_hint(hint, std::string(name), std::string(value));
        return;
    }
    node.key().assign(name);
    node.mapped().assign(value);
    map.insert(hint, std::move(node));
}

}  // namespace

void copyVariableMap(sVariableMap& target, const sVariableMap& source)
{
    if (&target == &source)
        return;
    if (target.empty() && !source.empty() && threadSpare() != nullptr && !spare->maps.empty()) {
        target.swap(spare->maps.back());
        spare->maps.pop_back();
    }
    // A merge in key order: a name both hold keeps its node and its texts'
    // capacity (a map given back mostly held the same names); the target's
    // other nodes are kept for the names it lacks.
    auto at = target.begin();
    for (const auto& [name, value] : source) {
        int order = 1;
        while (at != target.end() && (order = at->first.compare(name)) < 0)
            at = dropNode(target, at);
        if (at != target.end() && order == 0) {
            at->second = value;
            ++at;
        } else {
            placeVariable(target, at, name, value);
        }
    }
    while (at != target.end())
        at = dropNode(target, at);
}

void releaseVariableMap(sVariableMap& variables) noexcept
{
    if (!variables.empty() && spare != nullptr && spare->maps.size() < kSpareMapsPerThread &&
        smallEnoughToKeep(variables)) {
        spare->maps.emplace_back();
        spare->maps.back().swap(variables);
        return;
    }
    variables.clear();
}

void sXPEnvironment::set(std::string_view name, std::string_view value, bool keepEmpty)
{
    if (name.empty())
        return;
    // The name is upper-cased straight into a spare node, so that a long name
    // needs no text of its own for the search.
    sVariableNode node = takeSpareNode();
    std::string ownName;
    std::string& upper = node.empty() ? ownName : node.key();
    strToUpperCase(name, upper);
    const auto at = variables_.lower_bound(upper);
    const bool found = at != variables_.end() && at->first == upper;
    if (value.empty() && !keepEmpty) {
        if (found)
            dropNode(variables_, at);
    } else if (found) {
        at->second.assign(value);
    } else if (node.empty()) {
        variables_.emplace_hint(at, std::move(ownName), std::string(value));
        return;
    } else {
        node.mapped().assign(value);
        variables_.insert(at, std::move(node));
        return;
    }
    if (!node.empty())
        keepSpareNode(std::move(node));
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
