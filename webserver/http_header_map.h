#pragma once

#include "foundation/result_codes.h"
#include "webserver/http_header_table.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

// Puts a header name into the form it is stored and written in: "WWW-Authenticate"
// and "ETag" as written there, every other name with each run of letters
// capitalised (content-TYPE -> Content-Type, te -> Te).
void canonicalHeaderName(std::string& name);

// The canonical form of a table name (Content-MD5 -> Content-Md5, TE -> Te).
const std::string& canonicalHeaderNameOf(ehttpheader id);

// The header store: canonical name -> value, ordered by the bytes of the names;
// values of one name keep the order in which they were added.
class sHTTPHeaderMap {
public:
    using Map = std::multimap<std::string, std::string, std::less<>>;
    using const_iterator = Map::const_iterator;
    using iterator = Map::iterator;

    // Both put name into canonical form first; rvOK.
    ereturnvalue add(std::string name, std::string value);
    ereturnvalue replace(std::string name, std::string value);

    // The lookups below take a name that is already canonical.
    const std::string* first(std::string_view canonicalName) const;
    size_t count(std::string_view canonicalName) const;
    // Removes every value of the name; how many went.
    size_t remove(std::string_view canonicalName);

    // add that returns the new entry.
    iterator insert(std::string name, std::string value);
    // add for a name that is already canonical.
    iterator insertCanonical(std::string canonicalName, std::string value);
    // Adds a further value under the name of an entry already in the store.
    iterator addBeside(const_iterator entry, std::string value);

    std::pair<const_iterator, const_iterator> values(std::string_view canonicalName) const {
        return map_.equal_range(canonicalName);
    }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    bool empty() const { return map_.empty(); }
    size_t size() const { return map_.size(); }
    void clear() { map_.clear(); }

private:
    Map map_;
};

// Extra headers that handlers pass to the response builders: one value per id.
using sHTTPExtraHeaders = std::map<ehttpheader, std::string>;
