#include "foundation/url_encoded_list.h"

#include "foundation/string_utils.h"
#include "foundation/url_escape.h"

sXPQueryList::sXPQueryList(const std::string& text) : raw(text)
{
    parse();
}

void sXPQueryList::parse()
{
    names.clear();
    values.clear();
    std::vector<std::string> parts;
    strSplit("&", raw, parts, true, false, 0);
    std::string name;
    std::string value;
    for (const auto& part : parts) {
        strSplitFirst(part, name, value, "=");
        // Decoding after the split lets an escaped '&' or '=' stand inside a pair.
        // A malformed escape stays in the text as it is.
        urlDecodeText(name);
        urlDecodeText(value);
        add(name, value);
    }
}

ereturnvalue sXPQueryList::add(const std::string& name, const std::string& value)
{
    if (name.empty())
        return rvReject;
    names.push_back(name);
    values.push_back(value);
    return rvOK;
}

ereturnvalue sXPQueryList::at(int i, std::string& name, std::string& value) const
{
    if (i < 0 || i >= count()) {
        name.clear();
        value.clear();
        return rvEmpty;
    }
    name = names[i];
    value = values[i];
    return rvOK;
}
