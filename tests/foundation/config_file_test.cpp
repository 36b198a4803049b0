/*
 * Pins the text format of a configuration file and the guarantees of reading, editing and saving
 * it. Documents are filled by load or by edits, then examined through entriesOf, which turns
 * settings into comparable tuples, or through render, which gives the exact bytes. The central
 * promise is a round trip: what an edit accepts must come back from the saved file as the same
 * settings, so edits refuse texts the reader would split, trim or take for another line. A save
 * that fails must leave the old file whole and the document marked as edited. Tests work in a
 * temporary folder, where folderListing shows whether a save left anything else behind.
 */
#include "foundation/byte_buffer.h"
#include "foundation/config_file.h"
#include "platform/os_file.h"

#include <gtest/gtest.h>

#include "tests/foundation/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// type, name, key, value, comment
using Entry = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// Tuples compare field by field and can be printed by the test library when they differ. The order
// is the document's own; inFileOrder gives the order of a saved file.
std::vector<Entry> entriesOf(const sXPConfigFile& doc)
{
    std::vector<Entry> out;
    for (const auto& e : doc.entries())
        out.emplace_back(e.type, e.name, e.key, e.value, e.comment);
    return out;
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must pass before path is built: an empty folder would turn it into a relative name in
        // the working directory.
        ASSERT_FALSE(folder.empty());
        path = (folder / "lwws.conf").string();
    }

    void write(const std::string& text, const std::string& to)
    {
        // Binary mode keeps CR and LF as given, and the stream closes on return, so a load that
        // follows sees the whole text.
        std::ofstream out(to, std::ios::binary);
        out << text;
    }
    std::string read(const std::string& from)
    {
        std::ifstream in(from, std::ios::binary);
        std::stringstream text;
        // For an empty file this sets the fail bit of text, but str still gives the empty string.
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> folderListing()
    {
        std::vector<std::string> names;
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared.
        for (const auto& item : fs::directory_iterator(folder))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ereturnvalue loadText(sXPConfigFile& doc, const std::string& text, std::string& error)
    {
        write(text, path);
        // Leftover text must not show up in the result: given a path, load starts the message
        // afresh with that path.
        error = "stale";
        return doc.load(path, error);
    }

    // folder is initialised from temp, so temp has to stay declared first.
    TempFolder temp;
    fs::path folder = temp.path();
    std::string path;
};

TEST_F(ConfigFileTest, ReadsGoodFiles)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Entry> entries;
    };
    // Types are stored in upper case while names keep their spelling: "<realm Staff>" gives REALM
    // and Staff. Each entry carries its own context, so settings after a closed context have an
    // empty type again.
    const Case cases[] = {
        {"global and context settings",
         "ServerRoot /srv/www\r\n<WEBSITE Admin>\r\n\tServerPort 8080\r\n</WEBSITE>\r\nLogLevel 6\r\n",
         {{"", "", "ServerRoot", "/srv/www", ""},
          {"WEBSITE", "Admin", "ServerPort", "8080", ""},
          {"", "", "LogLevel", "6", ""}}},
        {"CR, LF and CR LF end lines; the last line needs no line end",
         "a 1\rb 2\nc 3\r\n\r\nd 4",
         {{"", "", "a", "1", ""}, {"", "", "b", "2", ""}, {"", "", "c", "3", ""}, {"", "", "d", "4", ""}}},
        {"comment lines stay with the next setting, trimmed and joined by CR LF",
         "#one\n   # two  \n\nKey value\nOther x\n",
         {{"", "", "Key", "value", "#one\r\n# two"}, {"", "", "Other", "x", ""}}},
        {"a comment before a context line is lost",
         "#lost\n<realm Staff>\nuser bob\n</Realm>\n",
         {{"REALM", "Staff", "user", "bob", ""}}},
        {"the value is everything after the first blank, trimmed; a lone word has none",
         "Key   a b  \nFlag\n\tIndented\tvalue\t\n",
         {{"", "", "Key", "a b", ""}, {"", "", "Flag", "", ""}, {"", "", "Indented", "value", ""}}},
        {"values keep their quotes, context names lose one pair",
         "<Directory \"/var/my docs\">\nAlias \"a b\" /x\n</Directory>\n<Directory '/y'>\nk v\n</Directory>\n",
         {{"DIRECTORY", "/var/my docs", "Alias", "\"a b\" /x", ""}, {"DIRECTORY", "/y", "k", "v", ""}}},
        {"a context without a name; text after '>' is ignored; the closing type ignores case",
         "<WEBSITE> junk\nk v\n</website> more\nafter 1\n",
         {{"WEBSITE", "", "k", "v", ""}, {"", "", "after", "1", ""}}},
        {"a blank after '<' makes what follows global",
         "< x>\nk v\n",
         {{"", "", "k", "v", ""}}},
        {"a context still open at the end is no error; a comment at the end is dropped",
         "<Realm r>\nuser u\n#tail\n",
         {{"REALM", "r", "user", "u", ""}}},
    };
    for (const auto& c : cases) {
        sXPConfigFile doc;
        // Set beforehand so that the check below sees load clear the flag.
        doc.setEdited(true);
        std::string error;
        EXPECT_EQ(loadText(doc, c.text, error), rvOK) << c.what;
        // Even on success error holds the path prefix, so callers must go by the return value and
        // not by an empty message.
        EXPECT_EQ(error, path + ": ") << c.what;
        EXPECT_EQ(entriesOf(doc), c.entries) << c.what;
        EXPECT_FALSE(doc.edited()) << c.what;
    }
}

// A malformed context line, unlike a good one, does not use up the comment before it: "#c" ends up
// on k. A context without settings counts for nothing, so a file with only that is as empty as one
// of no bytes.
TEST_F(ConfigFileTest, ReportsBadFilesWithPathAndLine)
{
    struct Case {
        std::string text;
        ereturnvalue result;
        const char* message;
        std::vector<Entry> entries;  // what was read all the same
    };
    const Case cases[] = {
        {"", rvEmpty, "line: 0 - No settings found in configuration file", {}},
        {"#a\n\n#b\n", rvEmpty, "line: 3 - No settings found in configuration file", {}},
        {"<WEBSITE x>\n</WEBSITE>", rvEmpty, "line: 2 - No settings found in configuration file", {}},
        {"#c\n<WEBSITE\nk v\n", rvConfigError, "line: 2 - Invalid context definition",
         {{"", "", "k", "v", "#c"}}},
        {"<>\nk v\n", rvConfigError, "line: 1 - Invalid context definition", {{"", "", "k", "v", ""}}},
        {"a 1\n\n\n\n\n\n</WEBSITE>\nb 2\n", rvConfigError, "line: 7 - Unexpected end of context found",
         {{"", "", "a", "1", ""}, {"", "", "b", "2", ""}}},
        {"<WEBSITE x>\na 1\n</WEBSITE >\n", rvConfigError, "line: 3 - Unexpected end of context found",
         {{"WEBSITE", "x", "a", "1", ""}}},
        {"<WEBSITE x>\n</Realm>\n", rvConfigError, "line: 2 - Unexpected end of context found", {}},
        {"<WEBSITE x>\n<Realm y>\nk v\n</WEBSITE>\n", rvConfigError,
         "line: 2 - Embedded context definitions not allowed", {{"WEBSITE", "x", "k", "v", ""}}},
        {"</a>\nk v\n<b\n", rvConfigError, "line: 3 - Invalid context definition", {{"", "", "k", "v", ""}}},
    };
    for (const auto& c : cases) {
        sXPConfigFile doc;
        std::string error;
        EXPECT_EQ(loadText(doc, c.text, error), c.result) << c.text;
        EXPECT_EQ(error, path + ": " + c.message) << c.text;
        EXPECT_EQ(entriesOf(doc), c.entries) << c.text;
    }
}

TEST_F(ConfigFileTest, LoadWithoutAFile)
{
    sXPConfigFile doc;
    // Gives the document something to lose: a load that fails at once still empties it and clears
    // the edited flag.
    doc.addTypeSetting("", "", "k", "v");
    std::string error = "before: ";
    EXPECT_EQ(doc.load("", error), rvFileError);
    // Without a path the message is appended to what error held; with one, as below, the path
    // replaces the old text.
    EXPECT_EQ(error, "before: No configuration file was specified");
    EXPECT_EQ(doc.entryCount(), 0u);
    EXPECT_FALSE(doc.edited());

    std::string missing = (folder / "none.conf").string();
    error = "before";
    EXPECT_EQ(doc.load(missing, error), rvFileError);
    EXPECT_EQ(error, missing + ": Could not open configuration file");
}

TEST_F(ConfigFileTest, RendersGlobalsFirstThenSortedContextBlocks)
{
    sXPConfigFile doc;
    std::string error;
    // C stands behind the blocks in this text but has to join the globals, because output is
    // grouped by context and not by position. Blocks follow by type, then by name, the empty name
    // first.
    ASSERT_EQ(loadText(doc,
                       "#c1\n#c2\nA 1\nB 2\n<WEBSITE b>\n#w\nk v\n</WEBSITE>\n<Realm a>\nu x\n</Realm>\n"
                       "<WEBSITE a>\nk2 \"v 2\"\n</WEBSITE>\n<WEBSITE>\ne 1\n</WEBSITE>\nC 3\n",
                       error),
              rvOK);
    sXPByteBuffer out;
    // render replaces what the buffer held, so "old" must not appear in the output.
    out.assignString("old");
    EXPECT_EQ(doc.render(out, error), rvOK);
    // A comment inside a block gets an empty line before it and no tab. A context without a name
    // keeps the blank in "<WEBSITE >", which reads back as an empty name.
    EXPECT_EQ(out.view(),
              "#c1\r\n#c2\r\nA 1\r\nB 2\r\nC 3\r\n"
              "\r\n<REALM a>\r\n\tu x\r\n</REALM>\r\n"
              "\r\n<WEBSITE >\r\n\te 1\r\n</WEBSITE>\r\n"
              "\r\n<WEBSITE a>\r\n\tk2 \"v 2\"\r\n</WEBSITE>\r\n"
              "\r\n<WEBSITE b>\r\n\r\n#w\r\n\tk v\r\n</WEBSITE>\r\n");
}

TEST_F(ConfigFileTest, NamesDifferingInCaseShareOneBlock)
{
    // Only a file can hold both spellings: edits refuse a second one.
    sXPConfigFile doc;
    std::string error;
    ASSERT_EQ(loadText(doc, "<WEBSITE site>\na 1\n</WEBSITE>\n<WEBSITE Other>\nb 2\n</WEBSITE>\n"
                            "<WEBSITE Site>\nc 3\n</WEBSITE>\n", error), rvOK) << error;
    sXPByteBuffer out;
    doc.render(out, error);
    // "a 1" and "c 3" share a block in their file order although Other stood between them, and the
    // block carries the spelling Site. The first block has no empty line before it, as there are
    // no globals above it.
    EXPECT_EQ(out.view(),
              "<WEBSITE Other>\r\n\tb 2\r\n</WEBSITE>\r\n"
              "\r\n<WEBSITE Site>\r\n\ta 1\r\n\tc 3\r\n</WEBSITE>\r\n");
}

// The settings of a document in the order the file lists them.
std::vector<Entry> inFileOrder(const sXPConfigFile& doc)
{
    std::vector<Entry> entries = entriesOf(doc);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // false sorts before true, so globals come first, then contexts by type and name. The sort
        // is stable because the order within a context is part of what is compared, as with two
        // user lines in one realm.
        auto rank = [](const Entry& e) { return std::make_tuple(!std::get<0>(e).empty(), std::get<0>(e), std::get<1>(e)); };
        return rank(a) < rank(b);
    });
    return entries;
}

TEST_F(ConfigFileTest, SavedFilesReadBackAsTheSameSettings)
{
    struct Case {
        const char* what;
        std::string text;                  // read first, when not empty
        std::vector<Entry> edits;          // then appended
    };
    // The reader takes one pair of quotes off a context name, so a name that is itself "quoted"
    // survives only if the writer puts another pair round it. Names with blanks at their ends need
    // the same, or they would come back trimmed.
    const Case cases[] = {
        {"a server configuration",
         "# server\nServerRoot /srv\nLogLevel 6\n<WEBSITE Admin>\n# port\n\tServerPort 8080\n"
         "DocumentRoot \"/srv/admin docs\"\n</WEBSITE>\n<Realm Staff>\nuser bob pw\nuser ann pw2\n</Realm>\n"
         "<Directory /srv/www>\nrequire group staff\n</Directory>\nShowSiteNotFoundError on\n",
         {}},
        {"settings scattered over contexts and lines of all kinds",
         "<WEBSITE b>\nx 1\n</WEBSITE>\ng 1\n<WEBSITE a>\ny 2\n</WEBSITE>\n<WEBSITE b>\nz 3\n</WEBSITE>\n"
         "<WEBSITE>\nempty name\n</WEBSITE>\nflag\n",
         {}},
        {"names that need quotes to survive, and values with quotes and inner blanks",
         "",
         {{"DIRECTORY", " /lead blank", "k", "v", ""},
          {"DIRECTORY", "\"quoted\"", "k", "\"a b\"  c", ""},
          {"DIRECTORY", "'", "k", "'", ""},
          {"REALM", "a \"b\" c", "user", "\"x y\" p", ""},
          {"", "", "Global", "value with blanks", ""}}},
        {"blanks and quotes at the ends of context names, values with quotes and blanks inside",
         "",
         {{"DIRECTORY", "trail ", "k", "\"", ""},
          {"DIRECTORY", "  both  ", "k", "\" lead and trail \"", ""},
          {"DIRECTORY", "\"", "k", "'x'", ""},
          {"DIRECTORY", " \"", "k", "a  b", ""},
          {"", "", "Empty", "", ""},
          {"", "", "Marks", "#<>{}\\\x01\x7f", ""}}},
    };
    for (const auto& c : cases) {
        sXPConfigFile doc;
        std::string error;
        // Loading an empty text would give rvEmpty, so these cases start from a fresh document.
        if (!c.text.empty()) {
            ASSERT_EQ(loadText(doc, c.text, error), rvOK) << c.what;
        }
        // The comment field goes unused, since addTypeSetting takes none; these settings are
        // compared with empty comments.
        for (const auto& [type, name, key, value, comment] : c.edits)
            doc.addTypeSetting(type, name, key, value);
        ASSERT_EQ(doc.save(path, error), rvOK) << c.what << ": " << error;

        sXPConfigFile back;
        ASSERT_EQ(back.load(path, error), rvOK) << c.what << ": " << error;
        // The saved file groups settings the document may hold scattered, so the original is
        // brought into that order first.
        EXPECT_EQ(entriesOf(back), inFileOrder(doc)) << c.what;
        sXPByteBuffer first;
        sXPByteBuffer second;
        // Equal bytes from both documents mean that loading a saved file and saving it again
        // changes nothing.
        doc.render(first, error);
        back.render(second, error);
        EXPECT_EQ(first.view(), second.view()) << c.what;
    }
}

TEST_F(ConfigFileTest, EditsRefuseSettingsThatWouldWriteOtherSettings)
{
    struct Case {
        const char* what;
        Entry entry;
    };
    // Written as plain lines, these would read back as something else. The key "<Realm" with the
    // value "x>" gives the line "<Realm x>", which opens a context, and the key "DocumentRoot
    // /etc" would be cut at its first blank.
    const Case cases[] = {
        {"LF in a value", {"", "", "LogLevel", "6\nServerRoot /etc", ""}},
        {"CR in a value", {"WEBSITE", "a", "k", "1\r<Realm x>", ""}},
        {"a value that closes its site and opens another",
         {"WEBSITE", "Admin", "ServerName", "\r\n</WEBSITE>\r\n<WEBSITE evil>", ""}},
        {"NUL in a value", {"", "", "k", std::string("a\0b", 3), ""}},
        {"LF in a key", {"", "", "a\nb", "v", ""}},
        {"CR in a context name", {"WEBSITE", "x\ry", "k", "v", ""}},
        {"LF in a context type", {"WEB\nSITE", "x", "k", "v", ""}},
        {"a blank in a key", {"", "", "DocumentRoot /etc", "x", ""}},
        {"a TAB in a key", {"", "", "a\tb", "x", ""}},
        {"an empty key", {"", "", "", "v", ""}},
        {"a key that would be a comment", {"", "", "#k", "v", ""}},
        {"a key that would open a context", {"", "", "<Realm", "x>", ""}},
        {"a blank in a context type", {"WEBSITE ADMIN", "x", "k", "v", ""}},
        {"a TAB in a context type", {"WEBSITE\t", "x", "k", "v", ""}},
        {"'>' in a context type", {"WEB>SITE", "x", "k", "v", ""}},
        {"a context type that would close a context", {"/WEBSITE", "x", "k", "v", ""}},
        {"'>' in a context name", {"DIRECTORY", "/a>b", "k", "v", ""}},
        {"a context name without a type", {"", "x", "ServerRoot", "/tmp", ""}},
        // The reader trims values and turns TABs into blanks; quotes would stay part of the value.
        {"a blank at the start of a value", {"", "", "k", " lead", ""}},
        {"a blank at the end of a value", {"WEBSITE", "a", "k", "trail ", ""}},
        {"a value of blanks", {"", "", "k", "  ", ""}},
        {"a TAB at the start of a value", {"", "", "k", "\tlead", ""}},
        {"a TAB at the end of a value", {"", "", "k", "trail\t", ""}},
        {"a TAB inside a value", {"", "", "k", "a\tb", ""}},
        {"a TAB in a context name", {"DIRECTORY", "a\tb", "k", "v", ""}},
        {"a TAB at the end of a context name", {"DIRECTORY", "a\t", "k", "v", ""}},
    };
    // The first save rewrites this with an empty line before the block; later rounds load that
    // form and must write it back unchanged.
    write("Good 1\r\n<WEBSITE a>\r\n\tk 1\r\n</WEBSITE>\r\n", path);
    for (const auto& c : cases) {
        sXPConfigFile doc;
        std::string error;
        ASSERT_EQ(doc.load(path, error), rvOK) << error;
        const std::vector<Entry> before = entriesOf(doc);
        const auto& [type, name, key, value, comment] = c.entry;
        // Both calls have to judge the texts before they change anything, as the entries and the
        // edited flag are compared with their state after loading.
        EXPECT_EQ(doc.addTypeSetting(type, name, key, value), rvInvalidInput) << c.what;
        EXPECT_EQ(doc.setTypeSetting(type, name, key, value), rvInvalidInput) << c.what;
        EXPECT_EQ(entriesOf(doc), before) << c.what;
        EXPECT_FALSE(doc.edited()) << c.what;
        ASSERT_EQ(doc.save(path, error), rvOK) << c.what << ": " << error;
        EXPECT_EQ(read(path), "Good 1\r\n\r\n<WEBSITE a>\r\n\tk 1\r\n</WEBSITE>\r\n") << c.what;
    }
    // A single name after all these saves means that none of them left a helper file behind.
    EXPECT_EQ(folderListing(), std::vector<std::string>{"lwws.conf"});
}

// The texts that name a context or build a list value are judged the same way.
TEST_F(ConfigFileTest, ContextAndListEditsRefuseWhatTheFileCannotCarry)
{
    using Edit = ereturnvalue (*)(sXPConfigFile&);
    // Lambdas without captures convert to plain function pointers, so one table can hold calls
    // that take different arguments.
    const std::pair<const char*, Edit> refused[] = {
        {"addContext with '>'", [](sXPConfigFile& d) { return d.addContext("WEBSITE", "a>b"); }},
        {"addContext with a blank in the type", [](sXPConfigFile& d) { return d.addContext("WEB SITE", "a"); }},
        {"addContext of a name without a type", [](sXPConfigFile& d) { return d.addContext("", "a"); }},
        {"copyContext onto a name with LF", [](sXPConfigFile& d) { return d.copyContext("WEBSITE", "a", "b\nc"); }},
        {"copyContext onto a name with TAB", [](sXPConfigFile& d) { return d.copyContext("WEBSITE", "a", "b\t"); }},
        {"renameContext to a name with '>'", [](sXPConfigFile& d) { return d.renameContext("WEBSITE", "a", "x>"); }},
        {"renameContext of the globals to a name", [](sXPConfigFile& d) { return d.renameContext("", "", "x"); }},
        {"setTypeSettingSplit with CR in the rest",
         [](sXPConfigFile& d) { return d.setTypeSettingSplit("WEBSITE", "a", "Alias", "x", "/y\r\nk v"); }},
        {"setTypeSettingSplit with a TAB in the first word",
         [](sXPConfigFile& d) { return d.setTypeSettingSplit("WEBSITE", "a", "Alias", "x\ty", "/y"); }},
        {"setTypeSettingSplit with a rest ending in a blank",
         [](sXPConfigFile& d) { return d.setTypeSettingSplit("WEBSITE", "a", "Alias", "x", "/y "); }},
        {"setTypeSettingSplit without a first word",
         [](sXPConfigFile& d) { return d.setTypeSettingSplit("WEBSITE", "a", "Alias", "", "/y"); }},
        // The file writes one block per context under one name.
        {"addTypeSetting to a second spelling of a context",
         [](sXPConfigFile& d) { return d.addTypeSetting("WEBSITE", "A", "k", "2"); }},
        {"setTypeSetting of a new key in a second spelling",
         [](sXPConfigFile& d) { return d.setTypeSetting("website", "A", "new", "2"); }},
        {"setTypeSettingSplit of a new value in a second spelling",
         [](sXPConfigFile& d) { return d.setTypeSettingSplit("WEBSITE", "A", "Alias", "y", "/y"); }},
        {"addContext of a second spelling", [](sXPConfigFile& d) { return d.addContext("WEBSITE", "A"); }},
        {"copyContext onto a second spelling of itself",
         [](sXPConfigFile& d) { return d.copyContext("WEBSITE", "a", "A"); }},
        {"copyContext onto a second spelling of another",
         [](sXPConfigFile& d) { return d.copyContext("WEBSITE", "b", "A"); }},
        {"renameContext onto a second spelling of another",
         [](sXPConfigFile& d) { return d.renameContext("WEBSITE", "b", "A"); }},
    };
    // Contexts are matched without regard to case, but a block has one spelling. As "a" exists
    // here, edits that would bring in "A" beside it are refused.
    const std::string text = "<WEBSITE a>\nk 1\nAlias x /old\n</WEBSITE>\n<WEBSITE b>\nk 2\n</WEBSITE>\n";
    for (const auto& [what, edit] : refused) {
        sXPConfigFile doc;
        std::string error;
        ASSERT_EQ(loadText(doc, text, error), rvOK) << error;
        const std::vector<Entry> before = entriesOf(doc);
        EXPECT_EQ(edit(doc), rvInvalidInput) << what;
        EXPECT_EQ(entriesOf(doc), before) << what;
        EXPECT_FALSE(doc.edited()) << what;
    }

    // A list value without a rest is its first word alone, as the file gives it back.
    sXPConfigFile doc;
    std::string error;
    ASSERT_EQ(loadText(doc, text, error), rvOK) << error;
    // The first word picks the list entry, so "x /old" becomes "x" and no second entry is added.
    EXPECT_EQ(doc.setTypeSettingSplit("WEBSITE", "a", "Alias", "x", ""), rvOK);
    // No Alias begins with these words, so one is added. Its blank makes the stored value "My
    // Page" with quotes, which keeps it a single word.
    EXPECT_EQ(doc.setTypeSettingSplit("WEBSITE", "a", "Alias", "My Page", ""), rvOK);
    // Edits that keep one spelling per context are taken: changing what is
    // there, renaming a whole context, merging into a name as it is spelt.
    EXPECT_EQ(doc.setTypeSetting("WEBSITE", "A", "K", "3"), rvOK);
    EXPECT_EQ(doc.renameContext("WEBSITE", "a", "A"), rvOK);
    // "B" finds the context b, and its settings join those of A, so the context list below has one
    // name left.
    EXPECT_EQ(doc.renameContext("WEBSITE", "B", "A"), rvOK);
    ASSERT_EQ(doc.save(path, error), rvOK) << error;
    sXPConfigFile back;
    ASSERT_EQ(back.load(path, error), rvOK) << error;
    EXPECT_EQ(entriesOf(back), inFileOrder(doc));
    std::set<std::string> names;
    back.getContextList("WEBSITE", names);
    EXPECT_EQ(names, std::set<std::string>{"A"});
    std::list<std::string> values;
    // Lookup ignores case too: "a" finds the settings now filed under A.
    back.getTypeSettingList("WEBSITE", "a", "Alias", values);
    EXPECT_EQ(values, (std::list<std::string>{"x", "\"My Page\""}));
}

// Every text of up to three bytes from an alphabet of the bytes the reader
// treats specially, tried as type, context name, key and value: whatever an
// edit takes must come back from the file as it was.
TEST_F(ConfigFileTest, EveryEntryAnEditAcceptsReadsBackAsItself)
{
    // Nine bytes give 1 + 9 + 81 + 729 = 820 texts, each tried in four places, so 3280 entries in
    // all.
    const std::string alphabet = " \t\"'a#<>/";
    std::vector<std::string> texts = {""};
    // from and to enclose the texts of the previous length: length 2 extends indexes 1 to 9 and
    // length 3 extends 10 to 90, so no text is made twice.
    for (std::size_t from = 0, length = 1; length <= 3; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        from = to;
    }
    const std::string unreachable = (folder / "missing" / "lwws.conf").string();
    int accepted = 0;
    for (const std::string& text : texts) {
        const Entry tried[] = {
            {"", "", "k", text, ""},
            {"DIRECTORY", text, "k", "v", ""},
            {"WEBSITE", "s", text, "v", ""},
            {text, "n", "k", "v", ""},
        };
        for (const auto& [type, name, key, value, comment] : tried) {
            sXPConfigFile doc;
            // A refusal is a valid outcome here; only an accepted entry has to survive the file.
            if (doc.addTypeSetting(type, name, key, value) != rvOK)
                continue;
            // Into a missing folder, save judges the entries again and then
            // cannot make its file: the writer takes what the edit took.
            std::string error;
            ASSERT_EQ(doc.save(unreachable, error), rvFileError);
            // A refused entry and a file that cannot be made both give rvFileError, so only the
            // message tells them apart. The document holds one setting, hence the number 1.
            EXPECT_EQ(error.find(": setting 1 ("), std::string::npos) << error;
            ++accepted;
            sXPByteBuffer rendered;
            doc.render(rendered, error);
            // A new file each time: rewriting one file flushes it to disk at every close.
            const std::string file = path + "." + std::to_string(accepted);
            write(std::string(rendered.view()), file);
            sXPConfigFile back;
            ASSERT_EQ(back.load(file, error), rvOK) << error;
            // Comparing whole entries catches text that slipped into another field, such as a key
            // split at a blank, as well as text that was trimmed.
            EXPECT_EQ(entriesOf(back), entriesOf(doc)) << rendered.view();
        }
    }
    // Without this count, edits that refused everything would pass the test.
    EXPECT_GT(accepted, 1000);
}

TEST_F(ConfigFileTest, SaveReplacesTheFileAndKeepsItsMode)
{
    sXPConfigFile doc;
    doc.addTypeSetting("", "", "k", "v");
    ASSERT_TRUE(doc.edited());
    std::string error;
    ASSERT_EQ(doc.save(path, error), rvOK) << error;
    EXPECT_FALSE(doc.edited());
    EXPECT_EQ(read(path), "k v\r\n");
    // A file that did not exist before is created with access for its owner only.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Group read is added by hand so that the second save shows the mode being taken over from the
    // replaced file; a new file would not have it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    doc.setTypeSetting("", "", "k", "w");
    ASSERT_EQ(doc.save(path, error), rvOK) << error;
    EXPECT_EQ(read(path), "k w\r\n");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folderListing(), std::vector<std::string>{"lwws.conf"});
}

// A disk that fills up part-way through the new file leaves the old file whole.
TEST_F(ConfigFileTest, SaveThatFailsPartWayKeepsTheOldFile)
{
    const std::string old = "Old 1\r\n";
    write(old, path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    sXPConfigFile doc;
    // The 200 settings render to about 8,100 bytes, so budgets of 0 and 1 fail at the start and
    // 4000 about half-way.
    for (int i = 0; i < 200; ++i)
        doc.addTypeSetting("WEBSITE", "site", "Key" + std::to_string(i), "a longer value to fill the file");
    for (long long budget : {0LL, 1LL, 4000LL}) {
        osFailFileWritesAfter(budget);
        std::string error;
        // EXPECT and not ASSERT: returning here would skip the next line and leave write failures
        // switched on for later tests.
        EXPECT_EQ(doc.save(path, error), rvFileError) << budget;
        osFailFileWritesAfter(-1);
        EXPECT_NE(error.find("Could not write configuration file"), std::string::npos) << error;
        // The flag must survive a failed save, since the document still differs from the file.
        EXPECT_TRUE(doc.edited()) << budget;
        EXPECT_EQ(read(path), old) << budget;
        EXPECT_EQ(folderListing(), std::vector<std::string>{"lwws.conf"}) << budget;
    }
    std::string error;
    // The same document saves once writes work again, so the failed attempts took nothing from it.
    // The mode again comes from the old file.
    ASSERT_EQ(doc.save(path, error), rvOK) << error;
    EXPECT_FALSE(doc.edited());
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ConfigFileTest, SaveReportsAFolderItCannotWriteIn)
{
    sXPConfigFile doc;
    doc.addTypeSetting("", "", "k", "v");
    std::string target = (folder / "missing" / "lwws.conf").string();
    std::string error = "x: ";
    EXPECT_EQ(doc.save(target, error), rvFileError);
    // rfind with position 0 tests for a prefix, as the reason after the path depends on the
    // system. The "x: " in front shows that save appends to error, where load with a path replaces
    // it.
    EXPECT_EQ(error.rfind("x: Could not write configuration file: " + target + ": ", 0), 0u) << error;
    EXPECT_TRUE(doc.edited());

    std::string intoFolder = folder.string();
    error.clear();
    EXPECT_EQ(doc.save(intoFolder, error), rvFileError) << "a folder cannot be replaced by a file";
    // Neither attempt may leave a file here or create the folder "missing" on its way.
    EXPECT_EQ(folderListing(), std::vector<std::string>{});
}

// A file without settings does not load, so the last setting's removal is not written.
TEST_F(ConfigFileTest, SaveKeepsTheFileWhenNoSettingIsLeft)
{
    write("k v\r\n", path);
    sXPConfigFile doc;
    std::string error;
    ASSERT_EQ(doc.load(path, error), rvOK) << error;
    ASSERT_EQ(doc.deleteTypeSetting("", "", "k"), rvOK);
    error.clear();
    // The refusal has the same code as a failed write, so the message has to give the reason. The
    // edited flag stays set because the file still holds k.
    EXPECT_EQ(doc.save(path, error), rvFileError);
    EXPECT_NE(error.find("no settings"), std::string::npos) << error;
    EXPECT_TRUE(doc.edited());
    EXPECT_EQ(read(path), "k v\r\n");
}

TEST_F(ConfigFileTest, SaveWithAnEmptyPathThrows)
{
    sXPConfigFile doc;
    // With a setting present, the empty path is what save objects to, not an empty document. It
    // throws, where load answers an empty path by returning rvFileError.
    doc.addTypeSetting("", "", "k", "v");
    std::string error;
    EXPECT_THROW(doc.save("", error), ereturnvalue);
}

}  // namespace
