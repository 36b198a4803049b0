/*
 * Checks how sXPConfigFile answers questions and carries out edits, with documents that are really
 * loaded from disk. documentOf writes a list of entries to a temporary file and loads it;
 * entriesOf turns the loaded document back into the same tuples, so a test can compare content,
 * spelling and order in one step. The read tests share one const set of entries, while each edit
 * case loads its own document. Results are judged by both the ereturnvalue and the output
 * argument, since a failed query also has rules about what it leaves there.
 */
#include "foundation/config_file.h"

#include <gtest/gtest.h>

#include "tests/foundation/temp_folder.h"

#include <list>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Entry = std::tuple<std::string, std::string, std::string, std::string>;  // type, name, key, value

// The document of a file that holds each entry on its own, in order: a file
// can hold what no edit makes, such as two spellings of one context's name.
sXPConfigFile documentOf(const std::vector<Entry>& entries)
{
    std::string text;
    for (const auto& [type, name, key, value] : entries) {
        const std::string line = key + " " + value + "\n";
        // A global entry is a bare "key value" line; one with a type gets a block of its own, so
        // {"WEBSITE", "Main", "ServerPort", "80"} becomes "<WEBSITE Main>", "ServerPort 80",
        // "</WEBSITE>". Blocks of the same context are not joined, so the queries must gather
        // settings across several blocks.
        text += type.empty() ? line : "<" + type + " " + name + ">\n" + line + "</" + type + ">\n";
    }
    TempFolder folder;
    folder.writeFile("lwws.conf", text);
    sXPConfigFile doc;
    std::string error;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void. After a failed load the caller still gets the document and its own checks run on it.
    EXPECT_EQ(doc.load(folder / "lwws.conf", error), rvOK) << error;
    return doc;
}

// Tuples bring their own comparison, so whole documents can be compared with ==. Values come out
// as entries() holds them, with any quotes still in place.
std::vector<Entry> entriesOf(const sXPConfigFile& doc)
{
    std::vector<Entry> out;
    for (const auto& e : doc.entries())
        out.emplace_back(e.type, e.name, e.key, e.value);
    return out;
}

// Each oddity here serves a check below: quoted and padded values, a number with letters behind
// it, an empty value, a repeated Alias, and the names "Main" and "main" side by side. Changing an
// entry can break several tests.
const std::vector<Entry> kServer = {
    {"", "", "ServerRoot", "\"/srv/lw ws\""},
    {"", "", "LogLevel", "12abc"},
    {"", "", "Name", "abc"},
    {"", "", "Empty", ""},
    {"", "", "Alias", "\"  a  \""},
    {"WEBSITE", "Admin", "ServerPort", "\" 8080 \""},
    {"WEBSITE", "Admin", "Alias", "\"My Page\" /x"},
    {"WEBSITE", "Admin", "Alias", "docs /y"},
    {"WEBSITE", "Main", "ServerPort", "80"},
    {"WEBSITE", "main", "Extra", "1"},
    {"REALM", "Staff", "user", "bob pw"},
};

TEST(ConfigQuery, TrueTexts)
{
    // Only the start of the text has to fit: "1x" counts as true. A lone "O" is not enough for
    // "On", and a leading blank is not skipped.
    for (const char* text : {"On", "ON", "on", "oN", "yes", "Y", "True", "t", "1", "1x"})
        EXPECT_TRUE(isTrueText(text)) << text;
    for (const char* text : {"Off", "off", "O", "No", "false", "0", "", " on", "2"})
        EXPECT_FALSE(isTrueText(text)) << text;
}

TEST(ConfigQuery, GlobalGetters)
{
    const sXPConfigFile doc = documentOf(kServer);
    // The marker shows whether a call wrote to its output, which an empty string could not tell
    // apart from an empty value.
    std::string value = "unchanged";
    EXPECT_EQ(doc.getSetting("serverroot", value), rvOK);
    EXPECT_EQ(value, "/srv/lw ws");
    EXPECT_EQ(doc.getSetting("Empty", value), rvOK);
    EXPECT_EQ(value, "");
    EXPECT_EQ(doc.getSetting("Alias", value), rvOK);
    EXPECT_EQ(value, "  a  ") << "global values are unquoted, never trimmed";
    value = "unchanged";
    EXPECT_EQ(doc.getSetting("ServerPort", value), rvNotFound) << "context settings are not global";
    // The last argument is a zero-based index among equal keys, so 1 asks for a second LogLevel,
    // and there is just one.
    EXPECT_EQ(doc.getSetting("LogLevel", value, 1), rvNotFound);
    EXPECT_EQ(value, "unchanged");

    sXPConfigEntry entry;
    // The key comes back as the file spells it, not as the caller asked for it, and the value is
    // already unquoted.
    EXPECT_EQ(doc.findSetting("SERVERROOT", entry), rvOK);
    EXPECT_EQ(entry.key, "ServerRoot");
    EXPECT_EQ(entry.value, "/srv/lw ws");

    int32_t number = -5;
    // Conversion takes the leading digits, so "12abc" gives 12, and "abc" gives 0 with rvOK. A
    // caller cannot tell that 0 from a stored one by the return value.
    EXPECT_EQ(doc.getSettingInt("LogLevel", number), rvOK);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(doc.getSettingInt("Name", number), rvOK);
    EXPECT_EQ(number, 0);
    number = -5;
    // An empty value counts as missing for the number and flag getters, although getSetting
    // returns rvOK for the same key. The caller's default of -5 survives both failures.
    EXPECT_EQ(doc.getSettingInt("Empty", number), rvNotFound);
    EXPECT_EQ(doc.getSettingInt("Missing", number), rvNotFound);
    EXPECT_EQ(number, -5);

    bool flag = true;
    EXPECT_EQ(doc.getSettingBool("Name", flag), rvOK);
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(doc.getSettingBool("Empty", flag), rvNotFound);
    EXPECT_TRUE(flag);
}

TEST(ConfigQuery, ContextGetters)
{
    const sXPConfigFile doc = documentOf(kServer);
    std::string value = "unchanged";
    // Without the trailing true the value comes back raw, with its quotes and inner blanks.
    EXPECT_EQ(doc.getTypeSetting("website", "ADMIN", "serverport", value), rvOK);
    EXPECT_EQ(value, "\" 8080 \"");
    // The quotes shield the inner blanks: trimming finds nothing outside them, and unquoting then
    // leaves " 8080 ". The opposite order would give "8080".
    EXPECT_EQ(doc.getTypeSetting("website", "ADMIN", "serverport", value, true), rvOK);
    EXPECT_EQ(value, " 8080 ") << "trimmed before it is unquoted";
    EXPECT_EQ(doc.getTypeSetting("WEBSITE", "Admin", "Alias", value, true, 0), rvOK);
    EXPECT_EQ(value, "\"My Page\" /x") << "the value's own quotes are not at both ends";
    EXPECT_EQ(doc.getTypeSetting("WEBSITE", "Admin", "Alias", value, false, 1), rvOK);
    EXPECT_EQ(value, "docs /y");
    value = "unchanged";
    EXPECT_EQ(doc.getTypeSetting("WEBSITE", "Admin", "Alias", value, false, 2), rvNotFound);
    // An empty type and name select the global settings.
    EXPECT_EQ(doc.getTypeSetting("", "", "ServerRoot", value, true), rvOK);
    EXPECT_EQ(value, "/srv/lw ws");

    // The old element must disappear, because the list is replaced and not extended. It is emptied
    // even when nothing matches, unlike the string of getSetting, which then stays as it was.
    std::list<std::string> values{"stale"};
    EXPECT_EQ(doc.getTypeSettingList("WEBSITE", "admin", "ALIAS", values), rvOK);
    EXPECT_EQ(values, (std::list<std::string>{"\"My Page\" /x", "docs /y"}));
    EXPECT_EQ(doc.getTypeSettingList("WEBSITE", "Admin", "ServerPort", values), rvOK);
    EXPECT_EQ(values, std::list<std::string>{"\" 8080 \""}) << "list values are exactly as stored";
    EXPECT_EQ(doc.getTypeSettingList("WEBSITE", "None", "ServerPort", values), rvNotFound);
    EXPECT_TRUE(values.empty());

    std::set<std::string> names{"stale"};
    EXPECT_EQ(doc.getContextList("website", names), rvOK);
    // Names are collected by exact spelling: the three Admin entries give one name, but "Main" and
    // "main" stay apart.
    EXPECT_EQ(names, (std::set<std::string>{"Admin", "Main", "main"}));
    EXPECT_EQ(doc.getContextList("DIRECTORY", names), rvNotFound);
    EXPECT_TRUE(names.empty());
}

TEST(ConfigQuery, Edits)
{
    using Edit = ereturnvalue (*)(sXPConfigFile&);
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // spell out their arguments.
        Edit edit;
        ereturnvalue result;
        std::vector<Entry> after;  // of the document {A,x,k,1},{A,x,k,2},{A,y,j,3},{"","",g,4}
    };
    const std::vector<Entry> before = {{"A", "x", "k", "1"}, {"A", "x", "k", "2"}, {"A", "y", "j", "3"}, {"", "", "g", "4"}};
    // rvIgnore means that the target already exists, rvNotFound that nothing matched; both leave
    // the document as it was. New entries store the type in upper case ("realm" becomes "REALM")
    // but keep the given spelling of name and key. Changing an existing entry touches its value
    // alone, so setting "G" leaves the key "g".
    const Case cases[] = {
        {"addContext appends a placeholder",
         [](sXPConfigFile& d) { return d.addContext("realm", "Staff"); }, rvOK,
         {before[0], before[1], before[2], before[3], {"REALM", "Staff", "Default", "0"}}},
        {"addContext of an existing context", [](sXPConfigFile& d) { return d.addContext("a", "x"); }, rvIgnore, before},
        {"copyContext appends copies",
         [](sXPConfigFile& d) { return d.copyContext("a", "X", "z"); }, rvOK,
         {before[0], before[1], before[2], before[3], {"A", "z", "k", "1"}, {"A", "z", "k", "2"}}},
        {"copyContext onto an existing name", [](sXPConfigFile& d) { return d.copyContext("A", "x", "y"); }, rvIgnore, before},
        {"copyContext of nothing", [](sXPConfigFile& d) { return d.copyContext("A", "none", "z"); }, rvNotFound, before},
        {"deleteContext", [](sXPConfigFile& d) { return d.deleteContext("a", "X"); }, rvOK, {before[2], before[3]}},
        {"deleteContext of nothing", [](sXPConfigFile& d) { return d.deleteContext("A", "none"); }, rvNotFound, before},
        {"renameContext onto an existing name merges",
         [](sXPConfigFile& d) { return d.renameContext("A", "y", "x"); }, rvOK,
         {before[0], before[1], {"A", "x", "j", "3"}, before[3]}},
        {"renameContext of nothing", [](sXPConfigFile& d) { return d.renameContext("A", "none", "q"); }, rvNotFound, before},
        {"setTypeSetting changes every match",
         [](sXPConfigFile& d) { return d.setTypeSetting("a", "x", "K", "9"); }, rvOK,
         {{"A", "x", "k", "9"}, {"A", "x", "k", "9"}, before[2], before[3]}},
        {"setTypeSetting appends when there is none",
         [](sXPConfigFile& d) { return d.setTypeSetting("b", "n", "k", "v"); }, rvOK,
         {before[0], before[1], before[2], before[3], {"B", "n", "k", "v"}}},
        {"setTypeSetting on a global", [](sXPConfigFile& d) { return d.setTypeSetting("", "", "G", "5"); }, rvOK,
         {before[0], before[1], before[2], {"", "", "g", "5"}}},
        {"deleteTypeSetting removes every match", [](sXPConfigFile& d) { return d.deleteTypeSetting("A", "X", "K"); },
         rvOK, {before[2], before[3]}},
        {"deleteTypeSetting of nothing", [](sXPConfigFile& d) { return d.deleteTypeSetting("A", "x", "none"); },
         rvNotFound, before},
        {"deleteTypeSettingValue removes whole values only",
         [](sXPConfigFile& d) { return d.deleteTypeSettingValue("A", "x", "k", "2"); }, rvOK,
         {before[0], before[2], before[3]}},
        {"deleteTypeSettingValue of a partial value",
         [](sXPConfigFile& d) { return d.deleteTypeSettingValue("A", "x", "k", "12"); }, rvNotFound, before},
        {"addTypeSetting always appends", [](sXPConfigFile& d) { return d.addTypeSetting("a", "x", "k", "1"); }, rvOK,
         {before[0], before[1], before[2], before[3], {"A", "x", "k", "1"}}},
    };
    for (const auto& c : cases) {
        sXPConfigFile doc = documentOf(before);
        EXPECT_EQ(c.edit(doc), c.result) << c.what;
        EXPECT_EQ(entriesOf(doc), c.after) << c.what;
        // Only an edit that returns rvOK may mark the document as edited, which also requires that
        // loading leaves the mark unset.
        EXPECT_EQ(doc.edited(), c.result == rvOK) << c.what;
    }
}

TEST(ConfigQuery, ListValuesLedByAName)
{
    sXPConfigFile doc = documentOf({{"WEBSITE", "a", "Alias", "docs /d"}, {"WEBSITE", "a", "Alias", "\"My Page\" /old"}});
    // The entry is found by the first word of its value, where a quoted text is one word. "My
    // Page" therefore replaces the "/old" entry in place and is quoted when stored.
    EXPECT_EQ(doc.setTypeSettingSplit("WEBSITE", "a", "Alias", "My Page", "/x"), rvOK);
    // A name that is already quoted finds the same entry and is not quoted twice.
    EXPECT_EQ(doc.setTypeSettingSplit("WEBSITE", "a", "Alias", "\"My Page\"", "/y"), rvOK);
    EXPECT_EQ(doc.setTypeSettingSplit("WEBSITE", "a", "Alias", "Docs", "/e"), rvOK) << "first words match exactly";
    EXPECT_EQ(entriesOf(doc), (std::vector<Entry>{{"WEBSITE", "a", "Alias", "docs /d"},
                                                  {"WEBSITE", "a", "Alias", "\"My Page\" /y"},
                                                  {"WEBSITE", "a", "Alias", "Docs /e"}}));

    EXPECT_EQ(doc.deleteTypeSettingSplit("WEBSITE", "a", "alias", "My Page"), rvOK);
    EXPECT_EQ(doc.deleteTypeSettingSplit("WEBSITE", "a", "alias", "My Page"), rvNotFound);
    // Keys ignore case, as "alias" shows, but first words do not: "DOCS" matches neither "docs"
    // nor "Docs".
    EXPECT_EQ(doc.deleteTypeSettingSplit("WEBSITE", "a", "alias", "DOCS"), rvNotFound);
    EXPECT_EQ(entriesOf(doc), (std::vector<Entry>{{"WEBSITE", "a", "Alias", "docs /d"},
                                                  {"WEBSITE", "a", "Alias", "Docs /e"}}));
}

}  // namespace
