/*
 * Checks the configuration editor through a whole cycle: open, query, edit, save and reload.
 * Nearly every operation needs a document in memory, which open or reload loads from the path
 * given by setPath. A port stored in the registry takes the place of the file's Admin port on
 * open, and a save writes both the file and that port. The tests check results against the file,
 * the registry and a second, separately loaded document, and also cover failed writes, refused
 * input and use from several threads.
 */
#include "config_editor_fixture.h"

#include <thread>
#include <vector>

#include "platform/os_file.h"

// SetUp gives the editor a path but does not open it, so reads, edits and save are all refused
// here. Only close has an answer of its own, rvClosed.
TEST_F(ConfigEditorTest, WithoutADocumentEveryDocumentOperationAnswers27)
{
    std::set<std::string> names{"stale"};
    std::string value = "stale";
    std::list<std::string> firsts;
    std::list<std::string> rests;
    EXPECT_EQ(editor->getContextList("WEBSITE", names), rvPrograming);
    EXPECT_EQ(editor->getTypeSetting("WEBSITE", "Admin", "ServerPort", value, 0), rvPrograming);
    EXPECT_EQ(editor->getTypeSettingList("WEBSITE", "Admin", "Alias", firsts), rvPrograming);
    EXPECT_EQ(editor->getTypeSettingSplitList("WEBSITE", "Admin", "Alias", firsts, rests), rvPrograming);
    EXPECT_EQ(editor->getTypeSettingSplit("WEBSITE", "Admin", "Alias", "docs", value), rvPrograming);
    // The refused reads must leave the caller's output as it was.
    EXPECT_EQ(value, "stale");
    EXPECT_EQ(editor->addContext("REALM", "x"), rvPrograming);
    EXPECT_EQ(editor->setTypeSetting("", "", "k", "v"), rvPrograming);
    EXPECT_EQ(editor->deleteTypeSetting("", "", "ServerRoot"), rvPrograming);
    EXPECT_EQ(editor->save(), rvPrograming);
    EXPECT_EQ(editor->close(), rvClosed);
    EXPECT_FALSE(editor->isEdited());
    EXPECT_EQ(fileText(path), kFile);
}

TEST_F(ConfigEditorTest, OpenReadsTheFileOnceAndCloseKeepsTheDocument)
{
    ASSERT_EQ(editor->open(), rvOK);
    // Type, name and key are found whatever their case: the file spells them WEBSITE, Admin and
    // ServerPort.
    EXPECT_EQ(setting("website", "ADMIN", "serverport"), "9727");
    EXPECT_FALSE(editor->isEdited());

    // Another script's open uses the loaded document: the file is not read again.
    folder.writeFile("lwws.conf", "ServerRoot /elsewhere\n");
    EXPECT_EQ(editor->open(), rvOK);
    EXPECT_EQ(setting("", "", "ServerRoot"), "/srv");

    // Closing ends a script's use but keeps the document for others, so a setting can still be
    // read and a second close also succeeds.
    EXPECT_EQ(editor->close(), rvOK);
    EXPECT_EQ(setting("", "", "ServerRoot"), "/srv");
    EXPECT_EQ(editor->close(), rvOK);

    // A reload drops the edits and reads the file anew.
    EXPECT_EQ(editor->setTypeSetting("", "", "ServerRoot", "/edited"), rvOK);
    EXPECT_TRUE(editor->isEdited());
    EXPECT_EQ(editor->reload(), rvOK);
    EXPECT_FALSE(editor->isEdited());
    // This is the text written while the first document was loaded. Seeing it here shows that both
    // the edit and the older content are gone.
    EXPECT_EQ(setting("", "", "ServerRoot"), "/elsewhere");
}

TEST_F(ConfigEditorTest, FilesThatCannotBeLoadedLeaveNoDocument)
{
    struct Case {
        const char* what;
        std::string file;  // written as lwws.conf unless null path
        std::string pathGiven;
        ereturnvalue result;
    };
    // The rows run in order on one editor and one folder. Each must leave it without a document,
    // whatever the reason for the failure.
    const Case cases[] = {
        {"missing file", "", "missing.conf", rvFileError},
        {"syntax error", "</WEBSITE>\nk v\n", "lwws.conf", rvConfigError},
        {"no settings", "# only a comment\n", "lwws.conf", rvEmpty},
        // A start whose configuration could not be loaded gives the editor no path.
        {"no path", "", "", rvFileError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty text writes nothing, so the file from the row before stays on disk. The first and
        // last rows get their result from the path alone.
        if (!c.file.empty())
            folder.writeFile("lwws.conf", c.file);
        // An empty path is passed on as it is, so that the editor does not get one that begins
        // with the folder.
        editor->setPath(c.pathGiven.empty() ? "" : folder / c.pathGiven);
        EXPECT_EQ(editor->open(), c.result);
        std::set<std::string> names;
        EXPECT_EQ(editor->getContextList("WEBSITE", names), rvPrograming);
        EXPECT_EQ(editor->close(), rvClosed);
        // A reload with nothing loaded tries the file again and fails for the same reason as open.
        EXPECT_EQ(editor->reload(), c.result);
        EXPECT_EQ(editor->save(), rvPrograming);
    }

    // A failed reload leaves no document either.
    folder.writeFile("lwws.conf", kFile);
    editor->setPath(path);
    ASSERT_EQ(editor->open(), rvOK);
    // The second context opens inside the first and neither is closed, so the load is rejected.
    // The good document loaded before must not come back.
    folder.writeFile("lwws.conf", "<A>\n<B>\n");
    EXPECT_EQ(editor->reload(), rvConfigError);
    EXPECT_EQ(editor->close(), rvClosed);
}

TEST_F(ConfigEditorTest, QuotesStayInValuesAndLeaveSplitFirstWords)
{
    ASSERT_EQ(editor->open(), rvOK);
    // A plain read returns the value as the file has it, quotes included. The index counts
    // repeated keys from 0, so the three Alias lines are 0 to 2 and 3 finds nothing.
    EXPECT_EQ(setting("WEBSITE", "Admin", "Alias", 0), "\"My Page\" /pages");
    EXPECT_EQ(setting("WEBSITE", "Admin", "Alias", 2), "single");
    EXPECT_EQ(setting("WEBSITE", "Admin", "Alias", 3), "<none>");

    // Stale entries show that the lists are replaced on success and emptied when the key is not
    // found.
    std::list<std::string> firsts{"stale"};
    std::list<std::string> rests{"stale"};
    ASSERT_EQ(editor->getTypeSettingSplitList("WEBSITE", "Admin", "alias", firsts, rests), rvOK);
    EXPECT_EQ(firsts, (std::list<std::string>{"My Page", "docs", "single"}));
    // Only the first word loses its quotes: 'docs' "/d d" splits into docs and "/d d" with its
    // quotes kept. An alias without a second part adds an empty string, which keeps both lists the
    // same length.
    EXPECT_EQ(rests, (std::list<std::string>{"/pages", "\"/d d\"", ""}));
    EXPECT_EQ(editor->getTypeSettingSplitList("WEBSITE", "Admin", "None", firsts, rests), rvNotFound);
    EXPECT_TRUE(firsts.empty());
    EXPECT_TRUE(rests.empty());

    struct Case {
        const char* first;
        ereturnvalue result;
        const char* rest;
    };
    // The first word is compared whole and without regard to case, so "my page" matches but "My"
    // does not. A match with nothing after it sets an empty rest, while a failed lookup leaves the
    // caller's string alone.
    for (const Case& c : {Case{"my page", rvOK, "/pages"}, Case{"DOCS", rvOK, "\"/d d\""},
                          Case{"single", rvOK, ""}, Case{"My", rvNotFound, "unchanged"}}) {
        std::string rest = "unchanged";
        EXPECT_EQ(editor->getTypeSettingSplit("WEBSITE", "Admin", "Alias", c.first, rest), c.result) << c.first;
        EXPECT_EQ(rest, c.rest) << c.first;
    }
}

TEST_F(ConfigEditorTest, StoredAdminPortReplacesTheFilesWithoutCountingAsAnEdit)
{
    // One stored port differs from the file's 9727 and one equals it; neither may mark the
    // document as edited.
    for (const char* stored : {"8080", "9727"}) {
        SCOPED_TRACE(stored);
        storePort(stored);
        // Opening a document that is already loaded does not read it again, so each stored port
        // needs a new editor.
        sScriptConfigEditor::destroyInstance();
        editor = sScriptConfigEditor::instance();
        editor->setPath(path);
        ASSERT_EQ(editor->open(), rvOK);
        EXPECT_EQ(setting("WEBSITE", "Admin", "ServerPort"), stored);
        EXPECT_FALSE(editor->isEdited());
    }
}

TEST_F(ConfigEditorTest, SaveWritesEveryScriptsEditsAndStoresTheAdminPort)
{
    ASSERT_EQ(editor->open(), rvOK);
    // One script edits, another saves.
    std::thread([&] { EXPECT_EQ(editor->setTypeSetting("WEBSITE", "Admin", "ServerPort", "9000"), rvOK); }).join();
    EXPECT_TRUE(editor->isEdited());
    // Joining each thread at once fixes the order, edit before save. What is tested is that an
    // edit belongs to the shared document and not to the thread that made it.
    std::thread([&] { EXPECT_EQ(editor->save(), rvOK); }).join();
    EXPECT_FALSE(editor->isEdited());
    EXPECT_EQ(registryPort(), 9000u);

    // A separate document reads the file, so the port found below is what the save wrote and not
    // the editor's copy in memory.
    sXPConfigFile back;
    std::string error;
    ASSERT_EQ(back.load(path, error), rvOK) << error;
    std::string port;
    back.getTypeSetting("WEBSITE", "Admin", "ServerPort", port);
    EXPECT_EQ(port, "9000");
}

TEST_F(ConfigEditorTest, SaveThatCannotWriteKeepsTheOldFileAndThePort)
{
    ASSERT_EQ(editor->open(), rvOK);
    ASSERT_EQ(editor->setTypeSetting("WEBSITE", "Admin", "ServerPort", "9100"), rvOK);
    // Under either budget the save must fail and leave the old file whole, not cut short.
    for (long long budget : {0LL, 20LL}) {
        osFailFileWritesAfter(budget);
        EXPECT_EQ(editor->save(), rvFileError) << budget;
        // The write limit outlasts the save, so it is lifted here; otherwise the last save of this
        // test would fail too.
        osFailFileWritesAfter(-1);
        EXPECT_EQ(fileText(path), kFile) << budget;
        EXPECT_TRUE(editor->isEdited()) << budget;
        // A save that fails must not store 9100, or the registry would name a port that the file
        // does not have.
        EXPECT_EQ(registryPort(), 0u) << budget;
    }
    // An empty path makes the document's writer throw; the editor answers 7.
    editor->setPath("");
    EXPECT_EQ(editor->save(), rvOSException);
    EXPECT_TRUE(editor->isEdited());
    EXPECT_EQ(registryPort(), 0u);

    // The edit outlived the failed saves, so restoring the path is enough to write it and store
    // its port.
    editor->setPath(path);
    EXPECT_EQ(editor->save(), rvOK);
    EXPECT_EQ(registryPort(), 9100u);
}

TEST_F(ConfigEditorTest, EditsTheFileCannotCarryAreRefused)
{
    ASSERT_EQ(editor->open(), rvOK);
    using Edit = ereturnvalue (*)(sScriptConfigEditor&);
    // A save writes names, keys and values as plain lines of text. Input that would read back as
    // other lines or contexts therefore has to be refused when the edit is made. The lambdas
    // capture nothing, so they convert to the plain function pointer type and get the editor as an
    // argument.
    const std::pair<const char*, Edit> refused[] = {
        {"a site closed and opened inside a value",
         [](sScriptConfigEditor& e) {
             // Written out unchanged, this value would close the Admin site and open another one
             // at the next load.
             return e.setTypeSetting("WEBSITE", "Admin", "ServerName", "\r\n</WEBSITE>\r\n<WEBSITE evil>");
         }},
        {"LF in an added value", [](sScriptConfigEditor& e) { return e.addTypeSetting("", "", "k", "a\nb"); }},
        {"NUL in a key",
         [](sScriptConfigEditor& e) { return e.addTypeSetting("", "", std::string("k\0x", 3), "v"); }},
        {"a key with a blank", [](sScriptConfigEditor& e) { return e.setTypeSetting("", "", "Server Root", "v"); }},
        {"an empty key", [](sScriptConfigEditor& e) { return e.addTypeSetting("REALM", "Staff", "", "v"); }},
        {"a key that is a comment", [](sScriptConfigEditor& e) { return e.addTypeSetting("", "", "#k", "v"); }},
        {"a key that opens a context", [](sScriptConfigEditor& e) { return e.addTypeSetting("", "", "<k", "v"); }},
        {"a type with '>'", [](sScriptConfigEditor& e) { return e.addContext("REALM>", "x"); }},
        {"a type that closes", [](sScriptConfigEditor& e) { return e.addContext("/REALM", "x"); }},
        {"a type with a TAB", [](sScriptConfigEditor& e) { return e.addContext("RE\tALM", "x"); }},
        {"a context name with '>'", [](sScriptConfigEditor& e) { return e.renameContext("REALM", "Staff", "a>b"); }},
        {"a copy named with CR", [](sScriptConfigEditor& e) { return e.copyContext("REALM", "Staff", "a\rb"); }},
        {"a list value with LF",
         [](sScriptConfigEditor& e) { return e.setTypeSettingSplit("WEBSITE", "Admin", "Alias", "x", "/y\nk v"); }},
        {"a value with a TAB", [](sScriptConfigEditor& e) { return e.setTypeSetting("", "", "k", "a\tb"); }},
        {"a second spelling of a site's name",
         [](sScriptConfigEditor& e) { return e.addTypeSetting("WEBSITE", "admin", "ServerName", "x"); }},
    };
    for (const auto& [what, edit] : refused) {
        EXPECT_EQ(edit(*editor), rvInvalidInput) << what;
        // A refused edit must not mark the document as edited either.
        EXPECT_FALSE(editor->isEdited()) << what;
    }
    EXPECT_EQ(editor->save(), rvOK);
    // Even without edits a save rewrites the file in its own layout: settings outside contexts
    // first, REALM before WEBSITE although the file had them the other way round, a TAB before
    // inner settings and CR LF line ends. Comparing the full text also shows that no refused edit
    // left a trace.
    EXPECT_EQ(fileText(path), "ServerRoot /srv\r\n\r\n<REALM Staff>\r\n\tuser bob pw\r\n</REALM>\r\n\r\n"
                              "<WEBSITE Admin>\r\n\tServerPort 9727\r\n\tAlias \"My Page\" /pages\r\n"
                              "\tAlias 'docs' \"/d d\"\r\n\tAlias single\r\n</WEBSITE>\r\n");
}

// Whatever the editor accepted, saved and read again, gives the same contexts
// and settings.
TEST_F(ConfigEditorTest, AcceptedEditsReadBackTheSame)
{
    ASSERT_EQ(editor->open(), rvOK);
    ASSERT_EQ(editor->addContext("Directory", " /srv/with blanks "), rvOK);
    // The type is spelled in another case than when the context was added and still finds it. The
    // blanks around the name belong to the name and must survive the save.
    ASSERT_EQ(editor->addTypeSetting("DIRECTORY", " /srv/with blanks ", "require", "group \"a b\""), rvOK);
    // Here the quotes are part of the new name, so the later edits have to repeat them.
    ASSERT_EQ(editor->copyContext("WEBSITE", "Admin", "'quoted'"), rvOK);
    ASSERT_EQ(editor->renameContext("REALM", "Staff", "\"Staff\""), rvOK);
    // No alias of the copy begins with New Page, so this adds one. Its first word holds a blank,
    // and its rest holds characters that would mean a comment or a context at the start of a line.
    ASSERT_EQ(editor->setTypeSettingSplit("WEBSITE", "'quoted'", "Alias", "New Page", "/new #x <y>"), rvOK);
    ASSERT_EQ(editor->setTypeSettingSplit("WEBSITE", "'quoted'", "Alias", "bare", ""), rvOK);
    // The copy was taken before this delete and keeps its own My Page alias.
    ASSERT_EQ(editor->deleteTypeSettingSplit("WEBSITE", "Admin", "Alias", "My Page"), rvOK);
    ASSERT_EQ(editor->setTypeSetting("", "", "Marks", "#<>\"' x"), rvOK);
    ASSERT_EQ(editor->addTypeSetting("", "", "Empty", ""), rvOK);

    const auto snapshot = [&] {
        std::vector<std::string> lines;
        for (const char* type : {"", "WEBSITE", "REALM", "DIRECTORY"}) {
            // The set sorts the names and the keys come in a fixed order, so two snapshots can be
            // compared entry by entry. Values of a repeated key stay in list order, which makes a
            // changed order show up as well.
            std::set<std::string> names;
            if (*type == '\0')
                names.insert("");
            else
                editor->getContextList(type, names);
            for (const std::string& name : names) {
                for (const char* key : {"ServerRoot", "Marks", "Empty", "ServerPort", "Alias", "user", "require",
                                        "Default"}) {
                    std::list<std::string> values;
                    editor->getTypeSettingList(type, name, key, values);
                    for (const std::string& value : values)
                        lines.push_back(std::string(type) + "|" + name + "|" + key + "|" + value);
                }
            }
        }
        return lines;
    };
    const std::vector<std::string> before = snapshot();
    // A fixed count keeps the comparison below from passing on two empty snapshots. Admin gives
    // three of the lines: its port and the aliases docs and single.
    EXPECT_EQ(before.size(), 15u);
    ASSERT_EQ(editor->save(), rvOK);
    // The reload drops the document in memory, so the second snapshot comes from the saved file.
    ASSERT_EQ(editor->reload(), rvOK);
    EXPECT_EQ(snapshot(), before);
}

// Scripts on several threads edit, read and save the one document at once.
TEST_F(ConfigEditorTest, ConcurrentScriptsShareOneDocument)
{
    ASSERT_EQ(editor->open(), rvOK);
    std::vector<std::thread> scripts;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it. The rest is captured
        // by reference, which holds because all threads are joined before the test ends.
        scripts.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread adds under a key of its own, so it can expect exactly i + 1 values
                // even while the others edit. A lost or misplaced addition would break that count.
                const std::string key = "k" + std::to_string(t);
                EXPECT_EQ(editor->addTypeSetting("REALM", "Staff", key, std::to_string(i)), rvOK);
                std::list<std::string> values;
                editor->getTypeSettingList("REALM", "Staff", key, values);
                EXPECT_EQ(values.size(), static_cast<size_t>(i + 1));
                // Every thread saves five times, at 0, 10, 20, 30 and 40, so that saves overlap
                // with edits by the others.
                if (i % 10 == 0)
                    editor->save();
                editor->isEdited();
            }
        });
    }
    for (auto& script : scripts)
        script.join();
    // This save picks up the additions made after the last saves inside the loops.
    ASSERT_EQ(editor->save(), rvOK);
    sXPConfigFile back;
    std::string error;
    ASSERT_EQ(back.load(path, error), rvOK) << error;
    std::list<std::string> values;
    back.getTypeSettingList("REALM", "Staff", "k3", values);
    EXPECT_EQ(values.size(), 50u);
}
