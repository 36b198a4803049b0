#pragma once

#include "foundation/result_codes.h"

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>

class sXPByteBuffer;

// One setting of a configuration document. Global settings have an empty type and name.
class sXPConfigEntry {
public:
    sXPConfigEntry() = default;
    // The type is upper-cased; the comment stays empty.
    sXPConfigEntry(const std::string& type, const std::string& name, const std::string& key,
                   const std::string& value);
    // Takes the type and name of an existing entry as they are.
    sXPConfigEntry(const sXPConfigEntry& context, const std::string& key, const std::string& value);
    sXPConfigEntry(const sXPConfigEntry&) = default;
    sXPConfigEntry& operator=(const sXPConfigEntry&) = default;

    std::string type;    // context type, upper case; empty for a global setting
    std::string name;    // context name as written
    std::string key;     // as written
    std::string value;   // as written, surrounding quotes kept
    std::string comment; // the '#' lines that stood before the setting, joined by CR LF
};

// The in-memory document of one configuration file: an ordered list of settings,
// each global or inside a typed, named context. Keys, types and names compare
// without regard to case.
class sXPConfigFile {
public:
    sXPConfigFile() = default;
    sXPConfigFile(const sXPConfigFile&) = default;
    sXPConfigFile& operator=(const sXPConfigFile&) = default;

    // Removes every entry; the edited flag stays.
    void clear();
    // Replaces the document by the file's settings. 1; 5 for no path or an unreadable
    // file; 13 for a bad line (the last one is reported, reading goes on); 14 for a
    // file without settings. errorText := "path: " and, for 13 and 14,
    // "line: N - message".
    ereturnvalue load(const std::string& path, std::string& errorText);
    // Writes the document through a temporary file in the same folder that replaces
    // the old file (whose mode it keeps; 0600 for a new file). 1, or 5 with the reason
    // appended to errorText, also for an entry that would not read back as itself
    // (CR, LF or NUL in any field, a TAB, a key with blanks, a value with a blank at
    // either end, ...) and for a document without settings, which would not load.
    // An empty path throws 4.
    ereturnvalue save(const std::string& path, std::string& errorText);
    // output := the file text that save writes; always 1.
    ereturnvalue render(sXPByteBuffer& output, std::string& errorText) const;

    const std::list<sXPConfigEntry>& entries() const { return entryList; }
    size_t entryCount() const { return entryList.size(); }
    bool edited() const { return editedFlag; }
    void setEdited(bool edited) { editedFlag = edited; }

    // Queries.
    ereturnvalue getContextList(const std::string& type, std::set<std::string>& names) const;
    ereturnvalue getTypeSettingList(const std::string& type, const std::string& name,
                                    const std::string& key, std::list<std::string>& values) const;
    ereturnvalue getTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                std::string& value, bool unquote = false, int index = 0) const;
    ereturnvalue findSetting(const std::string& key, sXPConfigEntry& entry, int index = 0) const;
    ereturnvalue getSetting(const std::string& key, std::string& value, int index = 0) const;
    ereturnvalue getSettingInt(const std::string& key, int32_t& number, int index = 0) const;
    ereturnvalue getSettingBool(const std::string& key, bool& flag, int index = 0) const;

    // Edits; each marks the document edited when it changes it. An edit that
    // would make a setting the file cannot give back as it stands (CR, LF or NUL
    // anywhere, a key that is empty, holds a blank or TAB or begins with '#' or
    // '<', a type with a blank, TAB or '>' or beginning with '/', a context name
    // with '>' or TAB, a value with a TAB or a blank at either end, a second
    // spelling of an existing context's name, ...) answers 26 and changes
    // nothing; removals never make such settings.
    ereturnvalue addContext(const std::string& type, const std::string& name);
    ereturnvalue copyContext(const std::string& type, const std::string& name, const std::string& newName);
    ereturnvalue deleteContext(const std::string& type, const std::string& name);
    ereturnvalue renameContext(const std::string& type, const std::string& name, const std::string& newName);
    ereturnvalue setTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                const std::string& value);
    ereturnvalue setTypeSettingSplit(const std::string& type, const std::string& name, const std::string& key,
                                     const std::string& first, const std::string& rest);
    ereturnvalue deleteTypeSetting(const std::string& type, const std::string& name, const std::string& key);
    ereturnvalue deleteTypeSettingValue(const std::string& type, const std::string& name,
                                        const std::string& key, const std::string& value);
    ereturnvalue deleteTypeSettingSplit(const std::string& type, const std::string& name,
                                        const std::string& key, const std::string& first);
    ereturnvalue addTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                const std::string& value);

private:
    std::string renderText() const;
    bool findUnwritable(std::string& why) const;
    ereturnvalue removeWhere(const std::function<bool(const sXPConfigEntry&)>& matches);
    ereturnvalue getFilledSetting(const std::string& key, std::string& value, int index) const;
    bool isNewSpelling(const std::string& type, const std::string& name) const;
    ereturnvalue append(const std::string& type, const std::string& name, const std::string& key,
                        const std::string& value);

    std::list<sXPConfigEntry> entryList;
    bool editedFlag = false;
};

// True for a text that begins with '1', 'T', 't', 'Y', 'y' or "on" in any case.
bool isTrueText(const std::string& text);
