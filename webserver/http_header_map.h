#pragma once

#include "foundation/result_codes.h"
#include "webserver/http_header_table.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Puts a header name into the form it is stored and written in: "WWW-Authenticate"
// and "ETag" as written there, every other name with each run of letters
// capitalised (content-TYPE -> Content-Type, te -> Te).
void canonicalHeaderName(std::string& name);

// The canonical form of a table name (Content-MD5 -> Content-Md5, TE -> Te).
const std::string& canonicalHeaderNameOf(ehttpheader id);

// The header store: canonical name -> value, ordered by the bytes of the names;
// values of one name keep the order in which they were added.
//
// Entries that clear and remove take out are kept, with the room their texts
// grew, for the entries added next: a message used for request after request
// stores its headers without asking the heap again.
class sHTTPHeaderMap {
public:
    using Map = std::multimap<std::string, std::string, std::less<>>;
    using const_iterator = Map::const_iterator;
    using iterator = Map::iterator;

    sHTTPHeaderMap() = default;
    // A copy takes the entries, not the kept ones.
    sHTTPHeaderMap(const sHTTPHeaderMap& other) : map_(other.map_) {}
    sHTTPHeaderMap& operator=(const sHTTPHeaderMap& other) {
        map_ = other.map_;
        return *this;
    }
    sHTTPHeaderMap(sHTTPHeaderMap&&) = default;
    sHTTPHeaderMap& operator=(sHTTPHeaderMap&&) = default;

    // Both put name into canonical form first; rvOK.
    ereturnvalue add(std::string_view name, std::string_view value);
    ereturnvalue replace(std::string_view name, std::string_view value);
    // replace for a name that is already canonical.
    ereturnvalue replaceCanonical(std::string_view canonicalName, std::string_view value);

    // The lookups below take a name that is already canonical.
    const std::string* first(std::string_view canonicalName) const;
    size_t count(std::string_view canonicalName) const;
    // Removes every value of the name; how many went.
    size_t remove(std::string_view canonicalName);

    // add that returns the new entry.
    iterator insert(std::string_view name, std::string_view value);
    // add for a name that is already canonical.
    iterator insertCanonical(std::string_view canonicalName, std::string_view value);
    // Adds a further value under the name of an entry already in the store.
    iterator addBeside(const_iterator entry, std::string_view value);

    std::pair<const_iterator, const_iterator> values(std::string_view canonicalName) const {
        return map_.equal_range(canonicalName);
    }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    bool empty() const { return map_.empty(); }
    size_t size() const { return map_.size(); }
    void clear();

private:
    // An entry out of the map with name and value assigned; canonical: the
    // name needs no change.
    Map::node_type makeEntry(std::string_view name, std::string_view value, bool canonical);
    ereturnvalue replaceEntry(Map::node_type entry);
    void keep(Map::node_type entry);

    Map map_;
    std::vector<Map::node_type> kept_;
};

// Extra headers that handlers pass to the response builders: one value per id.
using sHTTPExtraHeaders = std::map<ehttpheader, std::string>;
