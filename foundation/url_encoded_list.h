#pragma once

#include "foundation/result_codes.h"

#include <string>
#include <vector>

// The decoded name=value pairs of URL-encoded text (a query string or a form
// body), in the order of the text. Names may repeat; no stored name is empty.
class sXPQueryList {
public:
    explicit sXPQueryList(const std::string& text = std::string());
    virtual ~sXPQueryList() = default;

    // Rebuilds the pairs from the raw text.
    void parse();
    // Appends a pair; 15 and nothing added for an empty name.
    ereturnvalue add(const std::string& name, const std::string& value);
    // name := names[i], value := values[i]; 1 for a stored pair; 14 with both empty
    // for an index outside the list.
    ereturnvalue at(int i, std::string& name, std::string& value) const;

    int count() const { return static_cast<int>(names.size()); }
    const std::vector<std::string>& nameList() const { return names; }
    const std::vector<std::string>& valueList() const { return values; }
    const std::string& rawText() const { return raw; }

private:
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::string raw;
};
