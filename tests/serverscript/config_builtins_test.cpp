/*
 * Checks the built-ins that let scripts read and edit the server's configuration. Calls are made
 * either by number, through BuiltinScript's run and result, or by name from compiled source, and
 * their effects are then checked through the fixture's editor, the file and the stored port. All
 * scripts work on one shared document that outlives them, so one script can open it, another edit
 * it and a third save it. The order of calls therefore matters, even between the entries of one
 * case table.
 */
#include "config_editor_fixture.h"

#include <filesystem>

#include "builtin_calls.h"
#include "serverscript/config_builtins.h"

namespace {

// These numbers are passed straight to the interpreter as call ids, so they have to match those
// the built-ins are registered under. The third hex digit groups them: 0 for opening, saving and
// the like, 1 for queries, 2 for contexts and 3 for settings.
enum : std::int32_t {
    kOpen = -0x4201,
    kClose = -0x4202,
    kIsEdited = -0x4203,
    kSave = -0x4204,
    kReload = -0x4205,
    kGetContextList = -0x4211,
    kGetTypeSetting = -0x4212,
    kGetTypeSettingList = -0x4213,
    kGetTypeSettingSplitList = -0x4214,
    kGetTypeSettingSplit = -0x4215,
    kAddContext = -0x4221,
    kDeleteContext = -0x4222,
    kRenameContext = -0x4223,
    kCopyContext = -0x4224,
    kSetTypeSetting = -0x4231,
    kSetTypeSettingSplit = -0x4232,
    kDeleteTypeSetting = -0x4233,
    kDeleteTypeSettingSplit = -0x4234,
    kAddTypeSetting = -0x4235,
};

// One call with the shown form of its result. In the arguments "#0" is the number 0 and "&1" is
// the variable in global slot 1; anything else is passed as text.
struct Case {
    BuiltinCall call;
    std::string expected;
};

}  // namespace

class ConfigBuiltinsTest : public ConfigEditorTest {
protected:
    // Each call in a script of its own, as different pages would make them.
    void expectEach(const std::vector<Case>& cases)
    {
        // A fresh script for each entry keeps no globals from the one before, so whatever carries
        // over comes from the shared document. Entries run in table order, and later ones may rely
        // on the edits of earlier ones.
        for (const Case& c : cases) {
            BuiltinScript script;
            EXPECT_EQ(script.result(c.call.id, c.call.arguments), c.expected)
                << c.call.id << " " << (c.call.arguments.empty() ? "" : c.call.arguments[0]);
        }
    }
};

// Nothing opens the document here. Queries must then give an empty text or list, and edits a plain
// 0 rather than one of the negative codes they use when a document is open.
TEST_F(ConfigBuiltinsTest, WithoutADocumentQueriesAreEmptyAndEditsGiveFalse)
{
    expectEach({
        {{kIsEdited, {}}, "0"},
        {{kClose, {}}, "0"},
        {{kSave, {}}, "0"},
        {{kGetContextList, {"WEBSITE"}}, "[]"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "#0"}}, "''"},
        {{kGetTypeSettingList, {"WEBSITE", "Admin", "Alias"}}, "[]"},
        {{kGetTypeSettingSplit, {"WEBSITE", "Admin", "Alias", "docs"}}, "''"},
        {{kAddContext, {"REALM", "x"}}, "0"},
        {{kDeleteContext, {"REALM", "Staff"}}, "0"},
        {{kSetTypeSetting, {"", "", "ServerRoot", "/x"}}, "0"},
        {{kDeleteTypeSetting, {"", "", "ServerRoot"}}, "0"},
    });
    BuiltinScript script;
    // This call needs run instead of expectEach, because its answer lies in two variables besides
    // the result. Both must become empty lists, not stay null.
    ASSERT_EQ(script.run({{kGetTypeSettingSplitList, {"WEBSITE", "Admin", "Alias", "&1", "&2"}}}), rvOK)
        << script.message;
    EXPECT_EQ(script.show(BuiltinScript::resultSlot), "0");
    EXPECT_EQ(script.show(1), "[]");
    EXPECT_EQ(script.show(2), "[]");
    // None of the refused edits may have reached the file.
    EXPECT_EQ(fileText(path), kFile);
}

TEST_F(ConfigBuiltinsTest, QueriesReadTheOpenedDocument)
{
    // The opener is a script of its own; the queries below come from other scripts and still find
    // the document. Opening it a second time also answers 1.
    BuiltinScript opener;
    ASSERT_EQ(opener.result(kOpen, {}), "1");
    // Trimming differs between the queries: the setting list accepts blanks around its arguments,
    // while the context list and the single split lookup take them literally and find nothing.
    // First words match without case, so DOCS finds docs. Shown texts are wrapped in quotes
    // without escaping, which is why the value 'docs' "/d d" appears with two quotes in front.
    expectEach({
        {{kOpen, {}}, "1"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "#0"}}, "'9727'"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "#1"}}, "''"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "Alias", "#1"}}, "''docs' \"/d d\"'"},
        {{kGetContextList, {"WEBSITE"}}, "['Admin']"},
        {{kGetContextList, {" WEBSITE"}}, "[]"},
        {{kGetTypeSettingList, {" WEBSITE ", "Admin\t", " Alias"}},
         "['\"My Page\" /pages',''docs' \"/d d\"','single']"},
        {{kGetTypeSettingSplit, {"WEBSITE", "Admin", "Alias", "DOCS"}}, "'\"/d d\"'"},
        {{kGetTypeSettingSplit, {"WEBSITE", "Admin", "Alias", "nothing"}}, "''"},
        {{kGetTypeSettingSplit, {"WEBSITE", "Admin", " Alias", "docs"}}, "''"},
        {{kIsEdited, {}}, "0"},
    });
}

TEST_F(ConfigBuiltinsTest, SplitListFillsBothVariablesInStep)
{
    BuiltinScript script;
    // The results of the calls stand in consecutive slots from resultSlot on, so resultSlot + 2
    // belongs to the third call. The value "'twice'" /t loses its double quotes in the editor and
    // its single quotes in the built-in, which leaves twice and /t.
    ASSERT_EQ(script.run({
                  {kOpen, {}},
                  // The editor takes one pair of quotes off a first word, the builtin one more.
                  {kAddTypeSetting, {"WEBSITE", "Admin", "Alias", " \"'twice'\" /t "}},
                  {kGetTypeSettingSplitList, {"WEBSITE", "Admin", " Alias ", "&1", "&2"}},
                  {kGetTypeSettingSplitList, {"WEBSITE", "Admin", "Missing", "&3", "&4"}},
              }),
              rvOK)
        << script.message;
    EXPECT_EQ(script.show(BuiltinScript::resultSlot + 1), "1");
    EXPECT_EQ(script.show(BuiltinScript::resultSlot + 2), "4");
    EXPECT_EQ(script.show(1), "['My Page','docs','single','twice']");
    // An alias without a second word, like single, gets an empty text here. Without it the lists
    // would differ in length and an index would no longer name the same alias in both.
    EXPECT_EQ(script.show(2), "['/pages','\"/d d\"','','/t']");
    EXPECT_EQ(script.show(BuiltinScript::resultSlot + 3), "0");
    EXPECT_EQ(script.show(3), "[]");
    EXPECT_EQ(script.show(4), "[]");
}

TEST_F(ConfigBuiltinsTest, EditsTrimWhereMarkedAndMapTheEditorsCodes)
{
    ASSERT_EQ(editor->open(), rvOK);
    // Result codes: 1 for done, 0 when the target already exists, -2 when the thing named is not
    // there and -3 for text that cannot be stored. Adding " Admin" gives 0 because the name is
    // trimmed first and then meets the existing site; deleting " Admin" gives -2 because it is
    // not.
    expectEach({
        // Delete does not trim: " Admin" names no site.
        {{kDeleteContext, {"WEBSITE", " Admin"}}, "-2"},
        {{kAddContext, {"WEBSITE", " Admin"}}, "0"},
        {{kAddContext, {" REALM ", " Guests\r\n"}}, "1"},
        {{kCopyContext, {"REALM", "Nobody", "Other"}}, "-2"},
        {{kCopyContext, {"REALM", "Staff", " Guests "}}, "0"},
        {{kCopyContext, {"REALM", "Staff", " Copy "}}, "1"},
        {{kRenameContext, {"REALM", "Copy", " Renamed\t"}}, "1"},
        {{kSetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "  8080 \t"}}, "1"},
        {{kSetTypeSettingSplit, {"WEBSITE", "Admin", "Alias", " single ", " /single\r\n"}}, "1"},
        {{kAddTypeSetting, {"REALM", "Renamed", "user", "ann pw"}}, "1"},
        {{kAddTypeSetting, {"REALM", "Renamed", "user", "bob other"}}, "1"},
        // Four arguments delete only the settings with that value; three all of them.
        {{kDeleteTypeSetting, {"REALM", "Renamed", "user", " ann pw "}}, "1"},
        {{kDeleteTypeSetting, {"REALM", "Staff", "user"}}, "1"},
        {{kDeleteTypeSetting, {"REALM", "Staff", "user"}}, "-2"},
        {{kDeleteTypeSettingSplit, {"WEBSITE", "Admin", "Alias", " single "}}, "1"},
        // Texts the file could not carry are refused as invalid input.
        {{kSetTypeSetting, {"WEBSITE", "Admin", "ServerName", "\r\n</WEBSITE>\r\n<WEBSITE evil>"}}, "-3"},
        {{kAddTypeSetting, {"", "", "Server Root", "/x"}}, "-3"},
        {{kAddContext, {"REALM", "a>b"}}, "-3"},
        {{kIsEdited, {}}, "1"},
    });
    std::set<std::string> realms;
    editor->getContextList("REALM", realms);
    // A context whose last setting went goes with it.
    EXPECT_EQ(realms, (std::set<std::string>{"Guests", "Renamed"}));
    EXPECT_EQ(setting("WEBSITE", "Admin", "ServerPort"), "8080");
    // The refused value must leave no trace, not even a part before its line break.
    EXPECT_EQ(setting("WEBSITE", "Admin", "ServerName"), "<none>");
    // Renamed began as a copy of Staff, so it keeps the copied bob pw after Staff has lost its
    // own. The added ann pw was deleted by value, and bob other follows in second place.
    EXPECT_EQ(setting("REALM", "Renamed", "user", 0), "bob pw");
    EXPECT_EQ(setting("REALM", "Renamed", "user", 1), "bob other");
    EXPECT_EQ(setting("REALM", "Renamed", "user", 2), "<none>");
    EXPECT_EQ(setting("REALM", "Staff", "user"), "<none>");
    std::list<std::string> aliases;
    editor->getTypeSettingList("WEBSITE", "Admin", "Alias", aliases);
    EXPECT_EQ(aliases, (std::list<std::string>{"\"My Page\" /pages", "'docs' \"/d d\""}));
}

TEST_F(ConfigBuiltinsTest, WrongCountsEndTheScriptNamingTheLabel)
{
    // The opening and saving calls report under one shared label. lwconfigDeleteTypeSetting
    // accepts three or four arguments, but its message names only three. The split list is checked
    // before the built-in itself is entered, hence the different wording.
    const std::vector<Case> cases = {
        {{kOpen, {"x"}}, "Invalid call to lwconfigFileOps. Expecting 0 arguments, 1 were provided"},
        {{kIsEdited, {"x", "y"}}, "Invalid call to lwconfigFileOps. Expecting 0 arguments, 2 were provided"},
        {{kDeleteTypeSetting, {"a", "b"}},
         "Invalid call to lwconfigDeleteTypeSetting. Expecting 3 arguments, 2 were provided"},
        {{kDeleteTypeSetting, {"a", "b", "c", "d", "e"}},
         "Invalid call to lwconfigDeleteTypeSetting. Expecting 3 arguments, 5 were provided"},
        {{kGetTypeSetting, {"a", "b", "c"}},
         "Invalid call to lwconfigGetTypeSetting. Expecting 4 arguments, 3 were provided"},
        {{kGetContextList, {}}, "Invalid call to lwconfigGetContextList. Expecting 1 arguments, 0 were provided"},
        {{kSetTypeSettingSplit, {"a", "b", "c", "d"}},
         "Invalid call to lwconfigSetTypeSettingSplit. Expecting 5 arguments, 4 were provided"},
        // The split list's count and variables are the interpreter's to check.
        {{kGetTypeSettingSplitList, {"a", "b", "c", "&1"}},
         "Invalid number of function arguments. Expected 5, actual 4"},
        {{kGetTypeSettingSplitList, {"a", "b", "c", "&1", "x"}}, "Invalid function argument 5. Must be a variable"},
    };
    for (const Case& c : cases) {
        BuiltinScript script;
        // The second call is there to show that it is not reached: its result slot must stay null,
        // and the realm "never" must not be added.
        EXPECT_EQ(script.run({c.call, {kAddContext, {"REALM", "never"}}}), rvRuntimeError);
        EXPECT_EQ(script.message, "Runtime Error: " + c.expected + ", on line 1 of main.wlw");
        EXPECT_EQ(script.show(BuiltinScript::resultSlot + 1), "null") << "the script ended at the error";
    }
    EXPECT_FALSE(editor->isEdited());
}

TEST_F(ConfigBuiltinsTest, SaveAndReloadGiveBackWhatWasAccepted)
{
    BuiltinScript edits;
    // The values are chosen to be hard to write and read back: a context name with a blank, a
    // quoted group with a blank and quotes in the middle of a text. The context is added as
    // Directory and used as DIRECTORY, so the type's case must not matter.
    ASSERT_EQ(edits.run({
                  {kOpen, {}},
                  {kAddContext, {"Directory", "/srv/with blanks"}},
                  {kAddTypeSetting, {"DIRECTORY", "/srv/with blanks", "require", "group \"a b\""}},
                  {kSetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "9100"}},
                  {kSetTypeSetting, {"WEBSITE", "Admin", "ServerName", "a \"quoted\" name"}},
              }),
              rvOK)
        << edits.message;
    // Another script saves the first one's edits; the file read again holds them.
    BuiltinScript saver;
    // Saving clears the edited mark, and the reload then replaces the document with what the file
    // holds. The queries below thus check the written text, not the memory of the first script.
    ASSERT_EQ(saver.run({{kSave, {}}, {kIsEdited, {}}, {kReload, {}}}), rvOK) << saver.message;
    EXPECT_EQ(saver.show(BuiltinScript::resultSlot), "1");
    EXPECT_EQ(saver.show(BuiltinScript::resultSlot + 1), "0");
    EXPECT_EQ(saver.show(BuiltinScript::resultSlot + 2), "1");
    // A save also stores the new ServerPort outside the file, where registryPort reads it.
    EXPECT_EQ(registryPort(), 9100u);
    expectEach({
        {{kGetContextList, {"DIRECTORY"}}, "['/srv/with blanks']"},
        {{kGetTypeSettingList, {"Directory", "/srv/with blanks", "require"}}, "['group \"a b\"']"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "ServerName", "#0"}}, "'a \"quoted\" name'"},
        {{kGetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "#0"}}, "'9100'"},
    });

    // An edit that is not saved is gone after a reload.
    BuiltinScript dropped;
    // The reload drops the edit, so the document counts as unedited and ServerRoot is again the
    // /srv from the file.
    ASSERT_EQ(dropped.run({{kSetTypeSetting, {"", "", "ServerRoot", "/gone"}}, {kReload, {}}, {kIsEdited, {}},
                           {kGetTypeSetting, {"", "", "ServerRoot", "#0"}}}),
              rvOK);
    EXPECT_EQ(dropped.show(BuiltinScript::resultSlot + 2), "0");
    EXPECT_EQ(dropped.show(BuiltinScript::resultSlot + 3), "'/srv'");
}

TEST_F(ConfigBuiltinsTest, FailuresOfTheFileGiveFalse)
{
    // A file that cannot be replaced: the save fails and the document stays edited.
    ASSERT_EQ(editor->open(), rvOK);
    // A folder with something in it takes the file's name, so the path can neither be replaced by
    // a save nor read by a reload. The document was opened before this and lives in memory, which
    // is why the first edit still succeeds.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/inside");
    // Order matters: the failed save must keep the edit and its mark, while the failed reload
    // drops the document, after which even close answers 0.
    expectEach({
        {{kSetTypeSetting, {"WEBSITE", "Admin", "ServerPort", "9300"}}, "1"},
        {{kSave, {}}, "0"},
        {{kIsEdited, {}}, "1"},
        // The reload cannot read a folder: no document is left.
        {{kReload, {}}, "0"},
        {{kGetTypeSetting, {"", "", "ServerRoot", "#0"}}, "''"},
        {{kClose, {}}, "0"},
    });
    EXPECT_EQ(registryPort(), 0u) << "a save that failed stores no port";
    // An empty path: a start whose configuration could not be loaded.
    editor->setPath("");
    expectEach({{{kOpen, {}}, "0"}});
}

TEST_F(ConfigBuiltinsTest, AScriptsEndLeavesTheDocumentOpen)
{
    {
        BuiltinScript script;
        // Close answers 1 because a document is open, but it does not drop it: the unsaved edit is
        // still there for the scripts below.
        ASSERT_EQ(script.run({{kOpen, {}}, {kSetTypeSetting, {"", "", "ServerRoot", "/kept"}}, {kClose, {}}}),
                  rvOK);
        EXPECT_EQ(script.show(BuiltinScript::resultSlot + 2), "1");
    }
    // The file is changed behind the document's back. Getting /kept afterwards, even after another
    // open, shows that open keeps a document that is already loaded and does not read the file
    // again.
    folder.writeFile("lwws.conf", "ServerRoot /elsewhere\n");
    expectEach({
        {{kGetTypeSetting, {"", "", "ServerRoot", "#0"}}, "'/kept'"},
        {{kIsEdited, {}}, "1"},
        {{kOpen, {}}, "1"},
        {{kGetTypeSetting, {"", "", "ServerRoot", "#0"}}, "'/kept'"},
    });
}

TEST_F(ConfigBuiltinsTest, CompiledScriptsCallTheFamilyByName)
{
    BuiltinScript script;
    // Slots follow the first naming of each variable, except that $f and $r come before $n: $open
    // 1, $port 2, $f 3, $r 4, $n 5, $set 6, $edited 7, $saved 8.
    ASSERT_EQ(script.runSource("$open = lwconfigOpen();\n"
                               "$port = lwconfigGetTypeSetting(\"WEBSITE\", \"Admin\", \"ServerPort\", 0);\n"
                               "$n = lwconfigGetTypeSettingSplitList(\"WEBSITE\", \"Admin\", \"Alias\", $f, $r);\n"
                               "$set = lwconfigSetTypeSetting(\"WEBSITE\", \"Admin\", \"ServerPort\", \" 9200 \");\n"
                               "$edited = lwconfigIsEdited();\n"
                               "$saved = lwconfigSave();\n"),
              rvOK)
        << script.message;
    EXPECT_EQ(script.show(1), "1");
    EXPECT_EQ(script.show(2), "'9727'");
    // The variables of the call take their slots before the one assigned.
    EXPECT_EQ(script.show(3), "['My Page','docs','single']");
    EXPECT_EQ(script.show(4), "['/pages','\"/d d\"','']");
    EXPECT_EQ(script.show(5), "3");
    EXPECT_EQ(script.show(6), "1");
    EXPECT_EQ(script.show(7), "1");
    EXPECT_EQ(script.show(8), "1");
    // The blanks around 9200 were trimmed before the value was stored; otherwise the port could
    // not be compared as a number here.
    EXPECT_EQ(registryPort(), 9200u);
    EXPECT_FALSE(editor->isEdited());

    const std::pair<const char*, const char*> failures[] = {
        {"$a = 1;\nlwconfigOpen($a);",
         "Invalid call to lwconfigFileOps. Expecting 0 arguments, 1 were provided, on line 2"},
        {"lwconfigGetTypeSettingSplitList(\"a\", \"b\", \"c\", \"x\", $r);",
         "Invalid function argument 4. Must be a variable, on line 1"},
        {"lwconfigDeleteTypeSetting(\"a\", \"b\");",
         "Invalid call to lwconfigDeleteTypeSetting. Expecting 3 arguments, 2 were provided, on line 1"},
    };
    for (const auto& [source, error] : failures) {
        BuiltinScript failing;
        EXPECT_EQ(failing.runSource(source), rvRuntimeError) << source;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. The rest of the message, after the line number, is left unchecked.
        EXPECT_EQ(failing.message.rfind(std::string("Runtime Error: ") + error, 0), 0u) << failing.message;
    }
}
