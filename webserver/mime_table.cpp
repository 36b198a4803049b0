/*
 * Maps file extensions to MIME types and types to the program that handles them. Type lines and
 * actions become small records that add() merges into types_, keyed by lower-case name, so
 * settings for one type can come in separate steps and in either order. Extension lookups read a
 * second map, extensionIndex_, which only buildExtensionIndex() fills: after types are added it
 * must run again before typeOfExtension() can see them. Action lookups read types_ directly and
 * need no rebuild.
 */
#include "webserver/mime_table.h"

#include "foundation/file_path.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/mime_defaults.h"

#include <algorithm>

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower;
    strToLowerCase(text, lower);
    return lower;
}

// Words at white space; plain ignores double quotes, otherwise they protect
// blanks and stay in the words.
std::vector<std::string> words(std::string_view text, bool plain)
{
    std::vector<std::string> parts;
    strSplit("", text, parts, plain, true, 0);
    return parts;
}

struct sInterfaceWord {
    std::string_view word;
    eactioninterface interface;
};

constexpr sInterfaceWord interfaceWords[] = {
    {"EXE", actionInterfaceExe},
    {"EXECL", actionInterfaceExecl},
    {"EXECLNH", actionInterfaceExeclnh},
};

// Ignores case. An unknown word gives actionInterfaceNone, which merge() passes over, so a
// misspelt interface leaves the type's earlier one in force.
eactioninterface interfaceOfWord(std::string_view word)
{
    for (const auto& entry : interfaceWords)
        if (strCompareNoCase(word, entry.word) == 0)
            return entry.interface;
    return actionInterfaceNone;
}

}  // namespace

sHTTPMimeType::sHTTPMimeType(std::string_view name) : name(lowerCase(name)) {}

// add() files a record under the name it has at that moment, so the name has to be set before the
// record is added.
void sHTTPMimeType::setName(std::string_view text)
{
    name = lowerCase(text);
}

void sHTTPMimeType::addExtension(std::string_view extension)
{
    extensions.push_back(lowerCase(extension));
}

// Later settings win for action and interface, while extensions only accumulate. An empty action
// or actionInterfaceNone means "not given", so a merge can replace these values but cannot reset
// them.
void sHTTPMimeType::merge(const sHTTPMimeType& other)
{
    if (!other.action.empty())
        action = other.action;
    if (other.interface != actionInterfaceNone)
        interface = other.interface;
    for (const auto& extension : other.extensions)
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.push_back(extension);
}

sHTTPMimeTable* sHTTPMimeTable::instance()
{
    static sHTTPMimeTable table;
    return &table;
}

sHTTPMimeTable::sHTTPMimeTable()
{
    loadDefaults();
}

void sHTTPMimeTable::clear()
{
    types_.clear();
    extensionIndex_.clear();
}

void sHTTPMimeTable::loadDefaults()
{
    clear();
    for (std::string_view line : mimeDefaultTypeLines())
        addTypeLine(line);
    // Goes through the same merge as the lines above, and must come before the index is built for
    // its extensions to be found.
    addScriptTypes();
    buildExtensionIndex(nullptr);
}

void sHTTPMimeTable::addScriptTypes()
{
    addTypeLine(mimeScriptTypeLine);
    setAction(mimeScriptTypeName, mimeInternalScriptAction);
}

void sHTTPMimeTable::addTypeLine(std::string_view line)
{
    const std::vector<std::string> parts = words(line, true);
    if (parts.size() < 2)
        return;
    // For "image/tiff tiff tif" the name is word 0 and the extensions are words 1 and 2.
    sHTTPMimeType record(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
        record.addExtension(parts[i]);
    add(record);
}

// A new name stores a copy of the record as it is, repeated extensions included; only a merge into
// an existing type filters them.
void sHTTPMimeTable::add(const sHTTPMimeType& record)
{
    auto found = types_.find(record.name);
    if (found != types_.end())
        found->second->merge(record);
    else
        types_.emplace(record.name, std::make_unique<sHTTPMimeType>(record));
}

const sHTTPMimeType* sHTTPMimeTable::find(const std::string& name) const
{
    auto found = types_.find(name);
    return found == types_.end() ? nullptr : found->second.get();
}

ereturnvalue sHTTPMimeTable::buildExtensionIndex(std::string* message)
{
    ereturnvalue result = rvOK;
    extensionIndex_.clear();
    for (const auto& [name, record] : types_) {
        for (const auto& extension : record->extensions) {
            // emplace() leaves an existing entry untouched, so the first type keeps the extension.
            // A new type listing "txt" twice is reported too, with its own name on both sides.
            auto [place, added] = extensionIndex_.emplace(extension, name);
            if (added)
                continue;
            // The scan goes on after a duplicate, so the index is complete even when the result is
            // rvConfigError.
            result = rvConfigError;
            constexpr std::string_view text = "Config error, duplicate MIME ext. ";
            const std::string detail = "Ext:" + extension + " in " + name + " and " + place->second;
            sXPSystemLog::instance()->log(logError, text, detail);
            if (message != nullptr)
                *message = std::string(text) + detail;
        }
    }
    return result;
}

ereturnvalue sHTTPMimeTable::typeOfExtension(std::string_view extension, std::string& type) const
{
    type.clear();
    if (extension.empty())
        return rvEmpty;
    // Index keys are lower case, so "HTM" is looked up as "htm" and gives text/html from the
    // built-in types.
    auto found = extensionIndex_.find(lowerCase(extension));
    if (found == extensionIndex_.end())
        return rvEmpty;
    type = found->second;
    return rvOK;
}

ereturnvalue sHTTPMimeTable::actionOf(std::string_view typeName, std::string& action,
                                      eactioninterface& interface) const
{
    const sHTTPMimeType* record = typeName.empty() ? nullptr : find(lowerCase(typeName));
    if (record != nullptr) {
        action = record->action;
        // Set before the action is tested, so a type with an interface but no action changes the
        // caller's interface although the result is rvEmpty.
        interface = record->interface;
        if (!action.empty())
            return rvOK;
    }
    action.clear();
    return rvEmpty;
}

void sHTTPMimeTable::addAction(std::string_view value)
{
    // Quotes are honoured here, unlike in type lines, so a quoted program path with blanks stays
    // one word; setAction() then removes the quotes.
    const std::vector<std::string> parts = words(value, false);
    if (parts.size() == 2)
        setAction(parts[0], parts[1]);
}

void sHTTPMimeTable::setAction(std::string_view type, std::string_view program)
{
    std::string unquoted(program);
    strUnquote(unquoted);
    // Program paths are Linux paths: a '\' written in the configuration is a separator.
    sXPFilePath path(unquoted);
    path.toBackslashes();
    // The record carries only a name and an action, so the merge leaves the type's extensions and
    // interface alone; an unknown type is created without extensions.
    sHTTPMimeType record(type);
    record.action = path.text();
    add(record);
}

void sHTTPMimeTable::addActionInterface(std::string_view value)
{
    const std::vector<std::string> parts = words(value, false);
    if (parts.size() == 2)
        setActionInterface(parts[0], interfaceOfWord(parts[1]));
}

// Works like setAction() for the other half of the setting. Passing actionInterfaceNone changes
// nothing on an existing type.
void sHTTPMimeTable::setActionInterface(std::string_view type, eactioninterface interface)
{
    sHTTPMimeType record(type);
    record.interface = interface;
    add(record);
}
