#include "foundation/config_writable.h"

#include <string_view>

namespace {

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Each comment line must stay a comment line, or it would be read as a setting.
bool commentWritable(std::string_view comment)
{
    while (!comment.empty()) {
        size_t end = comment.find("\r\n");
        std::string_view line = comment.substr(0, end);
        if (line.empty() || line[0] != '#' || holdsLineBreak(line))
            return false;
        comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 2);
    }
    return true;
}

}  // namespace

const char* configUnwritableReason(const sXPConfigEntry& entry)
{
    if (holdsLineBreak(entry.type) || holdsLineBreak(entry.name) || holdsLineBreak(entry.key) ||
        holdsLineBreak(entry.value))
        return "holds CR, LF or NUL";
    // The reader turns every TAB into a blank and trims the value; it takes
    // values as written, quotes and all, so quoting cannot carry these.
    if (entry.value.find('\t') != std::string::npos || entry.name.find('\t') != std::string::npos)
        return "has a TAB in its value or context name";
    if (!entry.value.empty() && (entry.value.front() == ' ' || entry.value.back() == ' '))
        return "has a value that begins or ends with a blank";
    if (!commentWritable(entry.comment))
        return "has a comment line that does not begin with '#'";
    if (entry.key.empty())
        return "has no key";
    if (entry.key.find_first_of(" \t") != std::string::npos)
        return "has a blank or TAB in its key";
    if (entry.key[0] == '#' || entry.key[0] == '<')
        return "has a key beginning with '#' or '<'";
    if (entry.type.find_first_of(" \t>") != std::string::npos || entry.type[0] == '/')
        return "has a context type with a blank, TAB or '>' in it or beginning with '/'";
    if (entry.type.empty() && !entry.name.empty())
        return "has a context name but no context type";
    if (entry.name.find('>') != std::string::npos)
        return "has '>' in its context name";
    return nullptr;
}
