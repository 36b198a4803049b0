#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

#include "foundation/config_file.h"
#include "foundation/critical_section.h"
#include "foundation/result_codes.h"
#include "serverscript/locked_call.h"

// Scripts' shared, locked access to the configuration file the server took its
// settings from: one document for every script, so one script's edit is seen by
// all at once and written by whichever saves. Opening and saving keep the Admin
// site's port in step with the one stored in the registry, through the server
// application, whose lock is taken under this one (never the other way round).
//
// Every operation runs under the editor lock; an exception inside one becomes 7.
// The document's operations answer 27 while no document is loaded. Edits answer
// 26, changing nothing, for a text the file cannot carry unchanged.
class sScriptConfigEditor : public sXPCriticalSection {
public:
    // Made by the server application's configuration step at every start.
    static sScriptConfigEditor* instance();
    // Deletes the editor with its document, unsaved edits included; the server
    // application calls it after every run.
    static void destroyInstance();

    sScriptConfigEditor();
    ~sScriptConfigEditor() override;

    // The file in use; empty when the start could not load it.
    ereturnvalue setPath(const std::string& path);
    // Loads the file on first use (1, or the load's code, no document left);
    // later calls use the loaded document with every unsaved edit.
    ereturnvalue open();
    // 30 when no document is loaded; the document stays loaded either way.
    ereturnvalue close();
    // Drops the document with its unsaved edits and opens the file anew.
    ereturnvalue reload();
    // Changed since loaded or last saved; false with no document.
    bool isEdited();
    // Writes the file (5 when it cannot be written: the old file stays whole and
    // the document edited; 7 for an empty path) and then stores the Admin port.
    ereturnvalue save();

    ereturnvalue getContextList(const std::string& type, std::set<std::string>& names);
    // Trimmed, quotes kept.
    ereturnvalue getTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                std::string& value, int index);
    ereturnvalue getTypeSettingList(const std::string& type, const std::string& name, const std::string& key,
                                    std::list<std::string>& values);
    // Each value cut at its first blank or TAB outside double quotes: the first
    // words (one pair of quotes removed) and the rests, in step.
    ereturnvalue getTypeSettingSplitList(const std::string& type, const std::string& name,
                                         const std::string& key, std::list<std::string>& firsts,
                                         std::list<std::string>& rests);
    // The rest of the first value whose first word equals first without regard
    // to case; 20 and rest unchanged when none does.
    ereturnvalue getTypeSettingSplit(const std::string& type, const std::string& name, const std::string& key,
                                     const std::string& first, std::string& rest);

    ereturnvalue addContext(const std::string& type, const std::string& name);
    ereturnvalue deleteContext(const std::string& type, const std::string& name);
    ereturnvalue renameContext(const std::string& type, const std::string& name, const std::string& newName);
    ereturnvalue copyContext(const std::string& type, const std::string& name, const std::string& newName);
    ereturnvalue setTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                const std::string& value);
    ereturnvalue setTypeSettingSplit(const std::string& type, const std::string& name, const std::string& key,
                                     const std::string& first, const std::string& rest);
    ereturnvalue deleteTypeSetting(const std::string& type, const std::string& name, const std::string& key);
    ereturnvalue deleteTypeSettingValue(const std::string& type, const std::string& name, const std::string& key,
                                        const std::string& value);
    ereturnvalue deleteTypeSettingSplit(const std::string& type, const std::string& name, const std::string& key,
                                        const std::string& first);
    ereturnvalue addTypeSetting(const std::string& type, const std::string& name, const std::string& key,
                                const std::string& value);

private:
    // Runs one operation under the lock, an exception as 7.
    template <class Operation>
    ereturnvalue locked(Operation&& operation)
    {
        return lockedCall(*this, false, rvOSException, operation);
    }
    // As locked, and 27 while no document is loaded.
    template <class Operation>
    ereturnvalue onDocument(Operation&& operation)
    {
        return locked([&] { return document ? operation(*document) : rvPrograming; });
    }
    ereturnvalue openLocked();

    std::unique_ptr<sXPConfigFile> document;
    std::string path;
};
