/*
 * Converts between a key's entries and its text, and maps key paths to file names, without
 * touching the disk. Rendering escapes each byte that could be taken for a separator, so parsing
 * can split at line ends and blanks first and unescape each field afterwards. Parsing refuses the
 * whole text at the first line that breaks the layout. Names are matched through equalNoCase both
 * in look-ups and in the test for duplicates.
 */
#include "platform/os_registry_format.h"

#include <charconv>

namespace {

constexpr std::string_view header = "lwws-registry 1";
constexpr char hexDigits[] = "0123456789ABCDEF";

// Folds ASCII letters only, whatever the locale, so a key maps to the same file in each process.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

void appendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0x0F];
}

bool keptInComponent(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

void appendField(std::string& out, std::string_view bytes)
{
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        // A space or line end inside a field would split it, so both are escaped, as is '%'
        // itself: "a b%" becomes "a%20b%25".
        if (u > ' ' && u < 0x7F && c != '%')
            out += c;
        else
            appendEscaped(out, u);
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool unescapeField(std::string_view field, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto u = static_cast<unsigned char>(field[i]);
        if (u <= ' ' || u >= 0x7F)
            return false;
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Two digits must follow: "%4" stops here, while "%41" gives 4 * 16 + 1 = 65, the letter
        // A.
        if (i + 2 >= field.size())
            return false;
        int high = hexValue(field[i + 1]);
        int low = hexValue(field[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool parseLine(std::string_view line, sOSRegistryEntry& entry)
{
    std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    std::size_t second = line.find(' ', first + 1);
    // Exactly two blanks are allowed. Name and data may be empty, so a type followed by two blanks
    // is a valid line.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return false;
    std::string_view type = line.substr(0, first);
    // The number must fill the field and fit 32 bits: "4x" leaves end short of the field's end,
    // and 4294967296 sets error.
    auto [end, error] = std::from_chars(type.data(), type.data() + type.size(), entry.value.type);
    if (type.empty() || error != std::errc() || end != type.data() + type.size())
        return false;
    return unescapeField(line.substr(first + 1, second - first - 1), entry.name) &&
           unescapeField(line.substr(second + 1), entry.value.data);
}

}  // namespace

std::string osRegistryKeyFile(std::string_view keyPath)
{
    std::string file;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        std::size_t end = keyPath.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = keyPath.size();
        std::string_view component = keyPath.substr(start, end - start);
        // Empty components are dropped, so "\A\\B\" gives "a/b.key".
        if (!component.empty()) {
            if (!file.empty())
                file += '/';
            for (char c : component) {
                char lower = lowerAscii(c);
                // A '.' is not kept, so ".." becomes "%2E%2E" and cannot lead out of the registry
                // root.
                if (keptInComponent(lower))
                    file += lower;
                else
                    appendEscaped(file, static_cast<unsigned char>(lower));
            }
        }
        start = end + 1;
    }
    return file.empty() ? file : file + ".key";
}

std::string osRegistryRender(const std::vector<sOSRegistryEntry>& entries)
{
    std::string text(header);
    text += '\n';
    for (const sOSRegistryEntry& entry : entries) {
        text += std::to_string(entry.value.type);
        text += ' ';
        appendField(text, entry.name);
        text += ' ';
        appendField(text, entry.value.data);
        text += '\n';
    }
    return text;
}

bool osRegistryParse(std::string_view text, std::vector<sOSRegistryEntry>& entries)
{
    entries.clear();
    if (text.empty())
        return true;
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != header)
                return false;
            first = false;
            continue;
        }
        sOSRegistryEntry entry;
        // An empty line fails too, having no blanks. On a false return entries still holds the
        // lines parsed before.
        if (!parseLine(line, entry) || osRegistryFind(entries, entry.name) != nullptr)
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// The pointer goes into the vector and is good only until entries are added or removed.
sOSRegistryEntry* osRegistryFind(std::vector<sOSRegistryEntry>& entries, std::string_view name)
{
    for (sOSRegistryEntry& entry : entries) {
        if (equalNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}
