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

ereturnvalue sHTTPHeaderMap::add(std::string name, std::string value) {
    insert(std::move(name), std::move(value));
    return rvOK;
}

ereturnvalue sHTTPHeaderMap::replace(std::string name, std::string value) {
    canonicalHeaderName(name);
    remove(name);
    insertCanonical(std::move(name), std::move(value));
    return rvOK;
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::insert(std::string name, std::string value) {
    canonicalHeaderName(name);
    return insertCanonical(std::move(name), std::move(value));
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::insertCanonical(std::string canonicalName,
                                                         std::string value) {
    // A multimap inserts behind the values already stored under an equal name.
    return map_.emplace(std::move(canonicalName), std::move(value));
}

sHTTPHeaderMap::iterator sHTTPHeaderMap::addBeside(const_iterator entry, std::string value) {
    return map_.emplace_hint(map_.upper_bound(entry->first), entry->first, std::move(value));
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
    for (auto it = range.first; it != range.second; ++removed) it = map_.erase(it);
    return removed;
}
