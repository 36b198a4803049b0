/*
 * Passes the scripts' reads and edits on to the loaded document, each as one locked operation
 * through onDocument. Edits change the document in memory, and nothing reaches the file until
 * save. Two reads do more than pass on: they fetch all values of a key and cut each into a leading
 * word and a rest with splitListValue.
 */
#include "serverscript/config_editor.h"

#include "foundation/string_utils.h"

namespace {

// A list value led by a name: cut at the first blank or TAB outside double
// quotes, both parts trimmed, the first word without one pair of quotes.
void splitListValue(const std::string& value, std::string& first, std::string& rest)
{
    // For example, "my app"  one two ends as first = my app and rest = one two.
    strSplitFirstQuoted(value, first, rest, "");
    strTrimBoth(first);
    strTrimBoth(rest);
    // Comes last: the cut needs the quotes to see which blanks belong to the first word, and
    // trimming before unquoting keeps blanks that stand inside the quotes.
    strUnquote(first);
}

}  // namespace

ereturnvalue sScriptConfigEditor::getContextList(const std::string& type, std::set<std::string>& names)
{
    // With no document loaded the operation does not run, and names keeps what the caller passed
    // in.
    return onDocument([&](sXPConfigFile& doc) { return doc.getContextList(type, names); });
}

ereturnvalue sScriptConfigEditor::getTypeSetting(const std::string& type, const std::string& name,
                                                 const std::string& key, std::string& value, int index)
{
    // The index is not checked here; the document decides what one out of range answers.
    return onDocument([&](sXPConfigFile& doc) { return doc.getTypeSetting(type, name, key, value, false, index); });
}

ereturnvalue sScriptConfigEditor::getTypeSettingList(const std::string& type, const std::string& name,
                                                     const std::string& key, std::list<std::string>& values)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.getTypeSettingList(type, name, key, values); });
}

ereturnvalue sScriptConfigEditor::getTypeSettingSplitList(const std::string& type, const std::string& name,
                                                          const std::string& key, std::list<std::string>& firsts,
                                                          std::list<std::string>& rests)
{
    return onDocument([&](sXPConfigFile& doc) {
        // Cleared inside the operation, so a call with no document loaded leaves both lists as
        // they were, while a key without values leaves them empty instead of holding old entries.
        firsts.clear();
        rests.clear();
        std::list<std::string> values;
        const ereturnvalue result = doc.getTypeSettingList(type, name, key, values);
        for (const std::string& value : values) {
            // Each emplace_back adds one empty string and returns a reference to it, so the split
            // writes straight into the lists and entry n of both comes from value n.
            splitListValue(value, firsts.emplace_back(), rests.emplace_back());
        }
        return result;
    });
}

ereturnvalue sScriptConfigEditor::getTypeSettingSplit(const std::string& type, const std::string& name,
                                                      const std::string& key, const std::string& first,
                                                      std::string& rest)
{
    return onDocument([&](sXPConfigFile& doc) {
        std::list<std::string> values;
        // The code is not looked at: a lookup that yields no values ends in rvNotFound below, so
        // the caller cannot tell a missing key from a missing first word.
        doc.getTypeSettingList(type, name, key, values);
        for (const std::string& value : values) {
            std::string word;
            std::string tail;
            splitListValue(value, word, tail);
            // word has lost its quotes by now, so first must come without them. The earliest match
            // wins: with the values Alpha one and ALPHA two, alpha gives one.
            if (strCompareNoCase(word, first) == 0) {
                rest = tail;
                return rvOK;
            }
        }
        return rvNotFound;
    });
}

// Each call takes the lock for itself, so another thread may edit the document between a script's
// read and the edit that builds on it.
ereturnvalue sScriptConfigEditor::addContext(const std::string& type, const std::string& name)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.addContext(type, name); });
}

ereturnvalue sScriptConfigEditor::deleteContext(const std::string& type, const std::string& name)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.deleteContext(type, name); });
}

ereturnvalue sScriptConfigEditor::renameContext(const std::string& type, const std::string& name,
                                                const std::string& newName)
{
    // The rename is a single locked call, so other users of the editor never find the document
    // halfway between the two names.
    return onDocument([&](sXPConfigFile& doc) { return doc.renameContext(type, name, newName); });
}

ereturnvalue sScriptConfigEditor::copyContext(const std::string& type, const std::string& name,
                                              const std::string& newName)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.copyContext(type, name, newName); });
}

ereturnvalue sScriptConfigEditor::setTypeSetting(const std::string& type, const std::string& name,
                                                 const std::string& key, const std::string& value)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.setTypeSetting(type, name, key, value); });
}

ereturnvalue sScriptConfigEditor::setTypeSettingSplit(const std::string& type, const std::string& name,
                                                      const std::string& key, const std::string& first,
                                                      const std::string& rest)
{
    // The two parts go on separately and splitListValue plays no part here, so a change to its
    // cutting rule does not change which value this edit picks.
    return onDocument([&](sXPConfigFile& doc) { return doc.setTypeSettingSplit(type, name, key, first, rest); });
}

ereturnvalue sScriptConfigEditor::deleteTypeSetting(const std::string& type, const std::string& name,
                                                    const std::string& key)
{
    // Until a save, reload brings the setting back, but it drops every other unsaved edit as well.
    return onDocument([&](sXPConfigFile& doc) { return doc.deleteTypeSetting(type, name, key); });
}

ereturnvalue sScriptConfigEditor::deleteTypeSettingValue(const std::string& type, const std::string& name,
                                                         const std::string& key, const std::string& value)
{
    // Takes the whole value, where deleteTypeSettingSplit below takes just the first word.
    return onDocument([&](sXPConfigFile& doc) { return doc.deleteTypeSettingValue(type, name, key, value); });
}

ereturnvalue sScriptConfigEditor::deleteTypeSettingSplit(const std::string& type, const std::string& name,
                                                         const std::string& key, const std::string& first)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.deleteTypeSettingSplit(type, name, key, first); });
}

ereturnvalue sScriptConfigEditor::addTypeSetting(const std::string& type, const std::string& name,
                                                 const std::string& key, const std::string& value)
{
    return onDocument([&](sXPConfigFile& doc) { return doc.addTypeSetting(type, name, key, value); });
}
