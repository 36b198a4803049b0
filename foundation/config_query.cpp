/*
 * Looks settings up in the document's list and edits that list. Lookups are plain scans in
 * document order through the case-blind helpers inContext and isSetting, so the first match is the
 * oldest entry in the list. Edits that bring in new text first test the setting they would make
 * with writable, and new settings then pass through append, which also turns away a second
 * spelling of a context name. An edit sets the edited flag only when an entry is really added,
 * changed or removed.
 */
#include "foundation/config_file.h"

#include "foundation/config_writable.h"
#include "foundation/string_utils.h"

#include <functional>
#include <vector>

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    return strCompareNoCase(a, b) == 0;
}

bool inContext(const sXPConfigEntry& entry, const std::string& type, const std::string& name)
{
    // Global settings have an empty type and name, so passing two empty texts selects them.
    return sameText(entry.type, type) && sameText(entry.name, name);
}

bool isSetting(const sXPConfigEntry& entry, const std::string& type, const std::string& name,
               const std::string& key)
{
    return inContext(entry, type, name) && sameText(entry.key, key);
}

// The first word of a list value (a double-quoted word may hold blanks) equals first,
// case counting, one pair of surrounding double quotes ignored on either side.
bool firstWordIs(const std::string& value, const std::string& first)
{
    std::string head;
    std::string rest;
    strSplitFirstQuoted(value, head, rest, "");
    return strEqualUnquoted(head, first, false);
}

// Every edit refuses, before it changes anything, a setting that the file could
// not give back as it stands: saved and read again it would become other
// settings or contexts.
bool writable(const std::string& type, const std::string& name, const std::string& key, const std::string& value)
{
    // The temporary entry has an upper-cased type and an empty comment, so just the four given
    // texts are judged here; comments are judged when the document is saved.
    return configUnwritableReason(sXPConfigEntry(type, name, key, value)) == nullptr;
}

// A context name is judged with the placeholder setting that makes a context exist.
bool writableContext(const std::string& type, const std::string& name)
{
    return writable(type, name, "Default", "0");
}

}  // namespace

bool isTrueText(const std::string& text)
{
    // Only the beginning of the text counts: "10" and "yellow" are true, while "0", "off" and a
    // lone "o" are false.
    if (text.empty())
        return false;
    switch (text[0]) {
    case '1':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'O':
    case 'o':
        return text.size() > 1 && (text[1] == 'N' || text[1] == 'n');
    default:
        return false;
    }
}

ereturnvalue sXPConfigFile::getContextList(const std::string& type, std::set<std::string>& names) const
{
    // The set compares byte by byte, so a name used by many settings appears once, but two
    // spellings that differ in case would appear as two names. An empty type matches the global
    // settings and yields their empty name.
    names.clear();
    for (const auto& entry : entryList)
        if (sameText(entry.type, type))
            names.insert(entry.name);
    return names.empty() ? rvNotFound : rvOK;
}

ereturnvalue sXPConfigFile::getTypeSettingList(const std::string& type, const std::string& name,
                                               const std::string& key, std::list<std::string>& values) const
{
    // Values come out in document order, with duplicates and surrounding quotes kept.
    values.clear();
    for (const auto& entry : entryList)
        if (isSetting(entry, type, name, key))
            values.push_back(entry.value);
    return values.empty() ? rvNotFound : rvOK;
}

ereturnvalue sXPConfigFile::getTypeSetting(const std::string& type, const std::string& name,
                                           const std::string& key, std::string& value, bool unquote,
                                           int index) const
{
    int seen = 0;
    for (const auto& entry : entryList) {
        // seen grows only on a match, because the left side of the || is tested first. With index
        // 1 the first match compares 0 with 1 and is passed over, and the second compares 1 with 1
        // and is taken. When no match has that index, value stays as the caller left it.
        if (!isSetting(entry, type, name, key) || seen++ != index)
            continue;
        value = entry.value;
        strTrimBoth(value);
        if (unquote)
            strUnquote(value);
        return rvOK;
    }
    return rvNotFound;
}

ereturnvalue sXPConfigFile::findSetting(const std::string& key, sXPConfigEntry& entry, int index) const
{
    int seen = 0;
    for (const auto& candidate : entryList) {
        if (!isSetting(candidate, "", "", key) || seen++ != index)
            continue;
        // Quotes are taken off the caller's copy, so the document keeps the value as written and
        // saves it that way. Unlike getTypeSetting, this lookup does not trim.
        entry = candidate;
        strUnquote(entry.value);
        return rvOK;
    }
    return rvNotFound;
}

ereturnvalue sXPConfigFile::getSetting(const std::string& key, std::string& value, int index) const
{
    sXPConfigEntry entry;
    if (findSetting(key, entry, index) != rvOK)
        return rvNotFound;
    value = entry.value;
    return rvOK;
}

// The typed getters treat an empty value as missing.
ereturnvalue sXPConfigFile::getFilledSetting(const std::string& key, std::string& value, int index) const
{
    // The test for emptiness comes after the quotes are gone. value may already be overwritten
    // when the answer is rvNotFound, which is why the typed getters pass a local string and leave
    // the caller's variable untouched.
    return getSetting(key, value, index) == rvOK && !value.empty() ? rvOK : rvNotFound;
}

ereturnvalue sXPConfigFile::getSettingInt(const std::string& key, int32_t& number, int index) const
{
    std::string value;
    if (getFilledSetting(key, value, index) != rvOK)
        return rvNotFound;
    number = strToInt(value);
    return rvOK;
}

ereturnvalue sXPConfigFile::getSettingBool(const std::string& key, bool& flag, int index) const
{
    std::string value;
    if (getFilledSetting(key, value, index) != rvOK)
        return rvNotFound;
    flag = isTrueText(value);
    return rvOK;
}

// The file holds each context as one block under one name, so a second
// spelling of a context's name (it differs only in case) would not come back.
bool sXPConfigFile::isNewSpelling(const std::string& type, const std::string& name) const
{
    // An exact match settles the question at once, even after another spelling was met. With a
    // context "Main" in the list, "main" is a new spelling, while "Main" and a wholly unknown
    // "Other" are not.
    bool exists = false;
    for (const auto& entry : entryList) {
        if (!inContext(entry, type, name))
            continue;
        if (entry.name == name)
            return false;
        exists = true;
    }
    return exists;
}

ereturnvalue sXPConfigFile::append(const std::string& type, const std::string& name, const std::string& key,
                                   const std::string& value)
{
    // Writability is not tested here; callers must have done that before. This check needs the
    // document itself, which a test of a single entry cannot see.
    if (isNewSpelling(type, name))
        return rvInvalidInput;
    entryList.emplace_back(type, name, key, value);
    editedFlag = true;
    return rvOK;
}

ereturnvalue sXPConfigFile::addContext(const std::string& type, const std::string& name)
{
    if (!writableContext(type, name))
        return rvInvalidInput;
    std::string upperType = type;
    strMakeUpper(upperType);
    std::set<std::string> names;
    getContextList(upperType, names);
    // An existing context answers rvIgnore and keeps its settings and the edited flag as they are.
    if (names.count(name) != 0)
        return rvIgnore;
    // A context exists only through its settings, so a placeholder keeps it.
    return setTypeSetting(upperType, name, "Default", "0");
}

ereturnvalue sXPConfigFile::copyContext(const std::string& type, const std::string& name,
                                        const std::string& newName)
{
    if (!writableContext(type, newName))
        return rvInvalidInput;
    std::string upperType = type;
    strMakeUpper(upperType);
    std::set<std::string> names;
    getContextList(upperType, names);
    if (names.count(newName) != 0)
        return rvIgnore;
    // Collecting the copies apart from the list keeps the document unchanged until both checks
    // below have passed, and keeps the scan from meeting its own additions. Each copy takes key,
    // value and comment along.
    std::vector<sXPConfigEntry> copies;
    for (const auto& entry : entryList) {
        if (!inContext(entry, upperType, name))
            continue;
        copies.push_back(entry);
        copies.back().name = newName;
    }
    if (copies.empty())
        return rvNotFound;
    // Copying "Main" to "main" ends here: the exact-name test above lets it through, but both
    // would share one block in the file.
    if (isNewSpelling(upperType, newName))
        return rvInvalidInput;
    entryList.insert(entryList.end(), copies.begin(), copies.end());
    editedFlag = true;
    return rvOK;
}

ereturnvalue sXPConfigFile::removeWhere(const std::function<bool(const sXPConfigEntry&)>& matches)
{
    // Removes each match, not just the first. The count that std::list::remove_if returns exists
    // from C++20 on; before that it returns nothing.
    if (entryList.remove_if(matches) == 0)
        return rvNotFound;
    editedFlag = true;
    return rvOK;
}

ereturnvalue sXPConfigFile::deleteContext(const std::string& type, const std::string& name)
{
    return removeWhere([&](const sXPConfigEntry& e) { return inContext(e, type, name); });
}

ereturnvalue sXPConfigFile::renameContext(const std::string& type, const std::string& name,
                                          const std::string& newName)
{
    // A rename may change just the case of a name, since the scan below passes over the context's
    // own settings. Renaming "a" to an existing "b" merges the two, but if that context is spelled
    // "B" the rename is refused.
    if (!writableContext(type, newName))
        return rvInvalidInput;
    // Settings of the context taking the new name that keep another spelling of it.
    for (const auto& entry : entryList)
        if (inContext(entry, type, newName) && !inContext(entry, type, name) && entry.name != newName)
            return rvInvalidInput;
    bool found = false;
    for (auto& entry : entryList) {
        if (!inContext(entry, type, name))
            continue;
        found = true;
        // A setting that already has the new name counts as found without marking the document
        // edited.
        if (entry.name != newName) {
            entry.name = newName;
            editedFlag = true;
        }
    }
    return found ? rvOK : rvNotFound;
}

ereturnvalue sXPConfigFile::setTypeSetting(const std::string& type, const std::string& name,
                                           const std::string& key, const std::string& value)
{
    if (!writable(type, name, key, value))
        return rvInvalidInput;
    // Each setting with this key gets the value, so duplicates end up equal. Key spelling, context
    // name and comment of an existing entry stay; only when there is no match is a setting added.
    bool found = false;
    for (auto& entry : entryList) {
        if (!isSetting(entry, type, name, key))
            continue;
        found = true;
        if (entry.value != value) {
            entry.value = value;
            editedFlag = true;
        }
    }
    return found ? rvOK : append(type, name, key, value);
}

ereturnvalue sXPConfigFile::setTypeSettingSplit(const std::string& type, const std::string& name,
                                                const std::string& key, const std::string& first,
                                                const std::string& rest)
{
    std::string value = first;
    strQuote(value, true, true);
    // Without a rest the separating blank would end the value, and the reader
    // drops blanks at the end: the value is the first word alone.
    if (!rest.empty()) {
        value += ' ';
        value += rest;
    }
    // The joined value is judged, so a rest that ends with a blank is refused.
    if (!writable(type, name, key, value))
        return rvInvalidInput;
    // The first word acts as a second key, and only the first match is rewritten: with the values
    // "alpha 1" and "beta 2", first "beta" and rest "3" change the second entry alone.
    for (auto& entry : entryList) {
        if (!isSetting(entry, type, name, key) || !firstWordIs(entry.value, first))
            continue;
        if (entry.value != value) {
            entry.value = value;
            editedFlag = true;
        }
        return rvOK;
    }
    return append(type, name, key, value);
}

ereturnvalue sXPConfigFile::deleteTypeSetting(const std::string& type, const std::string& name,
                                              const std::string& key)
{
    return removeWhere([&](const sXPConfigEntry& e) { return isSetting(e, type, name, key); });
}

ereturnvalue sXPConfigFile::deleteTypeSettingValue(const std::string& type, const std::string& name,
                                                   const std::string& key, const std::string& value)
{
    // The whole value is compared as written, quotes included but case ignored, whereas
    // deleteTypeSettingSplit looks at the first word and minds its case.
    return removeWhere(
        [&](const sXPConfigEntry& e) { return isSetting(e, type, name, key) && sameText(e.value, value); });
}

ereturnvalue sXPConfigFile::deleteTypeSettingSplit(const std::string& type, const std::string& name,
                                                   const std::string& key, const std::string& first)
{
    for (auto it = entryList.begin(); it != entryList.end(); ++it) {
        if (isSetting(*it, type, name, key) && firstWordIs(it->value, first)) {
            // Only the first match goes. erase makes the iterator invalid, so the loop must not
            // continue after it.
            entryList.erase(it);
            editedFlag = true;
            return rvOK;
        }
    }
    return rvNotFound;
}

ereturnvalue sXPConfigFile::addTypeSetting(const std::string& type, const std::string& name,
                                           const std::string& key, const std::string& value)
{
    if (!writable(type, name, key, value))
        return rvInvalidInput;
    // No search for an existing key is made, so repeated calls build up the several values that
    // getTypeSettingList returns.
    return append(type, name, key, value);
}
