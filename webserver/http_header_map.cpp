#include "webserver/http_header_map.h"

#include "foundation/string_utils.h"

#include <array>

void canonicalHeaderName(std::string& name) {
    for (const ehttpheader special : {hdrWWWAuthenticate, hdrETag}) {
        const std::string_view written = headerName(special);
        if (name.size() == written.size() && strCompareNoCase(name, written) == 0) {
            name.assign(written);
            return;
        }
    }
    strCapitalise(name);
}

const std::string& canonicalHeaderNameOf(ehttpheader id) {
    static const std::array<std::string, httpHeaderCount> names = [] {
        std::array<std::string, httpHeaderCount> result;
        for (int i = 0; i < httpHeaderCount; ++i) {
            result[i] = std::string(httpHeaderNames[i]);
            canonicalHeaderName(result[i]);
        }
        return result;
    }();
    return names[id];
}

namespace {

// Kept entries: enough for the heads that clients send, and none whose
// texts grew large, so that a connection keeps little between requests.
constexpr size_t maxKeptEntries = 32;
constexpr size_t maxKeptTextRoom = 256;

}  // namespace

ereturnvalue sHTTPHeaderMap::add(std::string_view name, std::string_view value) {
    insert(name, value);
    return rvOK;
}

ereturnvalue sHTTPHeaderMap::replace(std::string_view name, std::string_view value) {
    return replaceEntry(makeEntry(name, value, false));
}

ereturnvalue sHTTPHeaderMap::replaceCanonical(std::string_view canonicalName, std::string_view value) {
    return replaceEntry(makeEntry(canonicalName, value, true));
}

ereturnvalue sHTTPHeaderMap::replaceEntry(Map::node_type entry) {
    // The entry holds its copy of the value first: the value may be one of
    // those that go.
    remove(entry.key());
    map_.insert(std::move(entry));
    return rvOK;
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::insert(std::string_view name, std::string_view value) {
    // A multimap inserts behind the values already stored under an equal name.
    return map_.insert(makeEntry(name, value, false));
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::insertCanonical(std::string_view canonicalName,
                                                         std::string_view value) {
    return map_.insert(makeEntry(canonicalName, value, true));
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::addBeside(const_iterator entry, std::string_view value) {
    return map_.insert(map_.upper_bound(entry->first), makeEntry(entry->first, value, true));
}

void sHTTPHeaderMap::clear() {
    while (!map_.empty() && kept_.size() < maxKeptEntries) keep(map_.extract(map_.begin()));
    map_.clear();
}

sHTTPHeaderMap::Map::node_type sHTTPHeaderMap::makeEntry(std::string_view name, std::string_view value,
                                                         bool canonical) {
    Map::node_type entry;
    if (kept_.empty()) {
        Map one;
        one.emplace(name, value);
        entry = one.extract(one.begin());
    } else {
        entry = std::move(kept_.back());
        kept_.pop_back();
        entry.key().assign(name);
        entry.mapped().assign(value);
    }
    if (!canonical) canonicalHeaderName(entry.key());
    return entry;
}

void sHTTPHeaderMap::keep(Map::node_type entry) {
    if (kept_.size() >= maxKeptEntries || entry.key().capacity() > maxKeptTextRoom ||
        entry.mapped().capacity() > maxKeptTextRoom)
        return;
    // Room for all at once: one allocation, not one per doubling.
    if (kept_.capacity() == 0) kept_.reserve(maxKeptEntries);
    kept_.push_back(std::move(entry));
}

const std::string* sHTTPHeaderMap::first(std::string_view canonicalName) const {
    // lower_bound, not find: find may return any of several equal names.
    const auto it = map_.lower_bound(canonicalName);
    return (it == map_.end() || it->first != canonicalName) ? nullptr : &it->second;
}

size_t sHTTPHeaderMap::count(std::string_view canonicalName) const {
    return map_.count(canonicalName);
}

size_t sHTTPHeaderMap::remove(std::string_view canonicalName) {
    const auto range = map_.equal_range(canonicalName);
    size_t removed = 0;
    for (auto it = range.first; it != range.second; ++removed) keep(map_.extract(it++));
    return removed;
}
