#include "foundation/config_file.h"

#include "foundation/byte_buffer.h"
#include "foundation/string_utils.h"

#include <set>

namespace {

// Contexts in the order the file lists them: by type ignoring case, then by name
// byte by byte.
struct sContextOrder {
    bool operator()(const sXPConfigEntry* a, const sXPConfigEntry* b) const
    {
        int byType = strCompareNoCase(a->type, b->type);
        return byType != 0 ? byType < 0 : a->name < b->name;
    }
};

// Names that differ only in letter case are one context, so they share one block.
struct sContextNoCase {
    bool operator()(const sXPConfigEntry* a, const sXPConfigEntry* b) const
    {
        int byType = strCompareNoCase(a->type, b->type);
        return byType != 0 ? byType < 0 : strCompareNoCase(a->name, b->name) < 0;
    }
};

void appendComment(std::string& out, const std::string& comment)
{
    if (comment.empty())
        return;
    if (!out.empty())
        out += "\r\n";
    out += comment;
    out += "\r\n";
}

// The reader trims a context name and takes one pair of quotes off it; a name that
// would not survive that is written in double quotes.
void appendContextName(std::string& out, const std::string& name)
{
    std::string asRead = name;
    strTrimBoth(asRead);
    strUnquote(asRead);
    if (asRead == name) {
        out += name;
        return;
    }
    out += '"';
    out += name;
    out += '"';
}

void renderContext(std::string& out, const sXPConfigEntry& context, const std::list<sXPConfigEntry>& entries)
{
    if (!out.empty())
        out += "\r\n";
    out += '<';
    out += context.type;
    out += ' ';
    appendContextName(out, context.name);
    out += ">\r\n";
    for (const auto& entry : entries) {
        if (strCompareNoCase(entry.type, context.type) != 0 || strCompareNoCase(entry.name, context.name) != 0)
            continue;
        appendComment(out, entry.comment);
        out += '\t';
        out += entry.key;
        out += ' ';
        out += entry.value;
        out += "\r\n";
    }
    out += "</";
    out += context.type;
    out += ">\r\n";
}

}  // namespace

std::string sXPConfigFile::renderText() const
{
    std::string out;
    for (const auto& entry : entryList) {
        if (!entry.type.empty())
            continue;
        appendComment(out, entry.comment);
        out += entry.key;
        out += ' ';
        out += entry.value;
        out += "\r\n";
    }
    std::set<const sXPConfigEntry*, sContextOrder> contexts;
    for (const auto& entry : entryList)
        if (!entry.type.empty())
            contexts.insert(&entry);
    std::set<const sXPConfigEntry*, sContextNoCase> written;
    for (const sXPConfigEntry* context : contexts)
        if (written.insert(context).second)
            renderContext(out, *context, entryList);
    return out;
}

ereturnvalue sXPConfigFile::render(sXPByteBuffer& output, std::string& /*errorText*/) const
{
    output.clear();
    output.appendString(renderText());
    return rvOK;
}
