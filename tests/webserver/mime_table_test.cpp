/*
 * Checks the table that maps file extensions to MIME types and types to the action that handles
 * them. Configuration lines add or merge records, buildExtensionIndex then turns the records into
 * the lookup by extension and reports duplicates, and actionOf reads the action and its interface
 * from a record. Because the tests share one table in the process, the fixture reloads the
 * built-in types before and after each of them.
 */
#include "webserver/mime_table.h"

#include "tests/webserver/system_log_capture.h"
#include "webserver/mime_defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test works on the process's table and leaves it with the built-in types.
class MimeTable : public ::testing::Test {
protected:
    void SetUp() override { table().loadDefaults(); }
    void TearDown() override { table().loadDefaults(); }

    static sHTTPMimeTable& table() { return *sHTTPMimeTable::instance(); }

    // The starting value "stale" shows that the lookup overwrites its output even when it finds
    // nothing. Success must go together with a non-empty type, so callers can read "" as not
    // listed.
    static std::string typeOf(const std::string& extension)
    {
        std::string type = "stale";
        const ereturnvalue result = table().typeOfExtension(extension, type);
        EXPECT_EQ(result == rvOK, !type.empty()) << extension;
        return type;
    }
};

TEST_F(MimeTable, BuiltInTypesAndTheScriptType)
{
    EXPECT_EQ(mimeDefaultTypeLines().size(), 35u);
    // One more than the 35 default lines: the script type is a record of its own. It cannot be
    // among those lines, because the loop at the end of this test expects an empty action for each
    // of them.
    EXPECT_EQ(table().types().size(), 36u);
    EXPECT_EQ(table().buildExtensionIndex(nullptr), rvOK);

    struct Case {
        const char* extension;
        const char* type;  // empty: not listed
    };
    // Case is ignored, as "HTM" and "Wlw" show, but otherwise the match is exact: a leading dot or
    // a trailing blank makes the extension unknown.
    const Case cases[] = {
        {"HTM", "text/html"},
        {"php4", "text/html"},
        {"jpe", "image/jpeg"},
        {"css", "text/css"},
        {"xsl", "text/xml"},
        {"tar", "application/x-tar"},
        {"pdf", "application/pdf"},
        {"eps", "application/postscript"},
        {"zip", "application/x-zip-compressed"},
        {"Wlw", "x-httpd-lunaweir"},
        {"clw", "x-httpd-lunaweir"},
        {"", ""},
        {".htm", ""},
        {"htm ", ""},
        {"unknown", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(c.extension), c.type) << c.extension;

    for (std::string_view line : mimeDefaultTypeLines()) {
        const std::string name(line.substr(0, line.find_first_of(" \t")));
        const sHTTPMimeType* record = table().find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_FALSE(record->extensions.empty()) << name;
        EXPECT_TRUE(record->action.empty()) << name;
        EXPECT_EQ(record->interface, actionInterfaceNone) << name;
    }
}

TEST_F(MimeTable, ActionOfTheScriptTypeIsTheInternalHost)
{
    struct Case {
        const char* type;
        ereturnvalue result;
        const char* action;
    };
    // A type that has a record but no action, such as text/html, gives the same result as an
    // unknown type: rvEmpty, with the action emptied.
    const Case cases[] = {
        {"x-httpd-lunaweir", rvOK, "wlwinternalscript"},
        {"X-HTTPD-Lunaweir", rvOK, "wlwinternalscript"},
        {"text/html", rvEmpty, ""},
        {"no/such", rvEmpty, ""},
        {"", rvEmpty, ""},
    };
    for (const auto& c : cases) {
        std::string action = "stale";
        eactioninterface interface = actionInterfaceExecl;
        EXPECT_EQ(table().actionOf(c.type, action, interface), c.result) << c.type;
        EXPECT_EQ(action, c.action) << c.type;
    }
    // Without a record the interface is left as the caller had it.
    std::string action;
    eactioninterface interface = actionInterfaceExecl;
    table().actionOf("no/such", action, interface);
    EXPECT_EQ(interface, actionInterfaceExecl);
}

TEST_F(MimeTable, TypeLinesAddAndMerge)
{
    // A type without extensions creates no record here, whereas addAction creates one that has
    // none.
    table().addTypeLine("text/foo");
    EXPECT_EQ(table().find("text/foo"), nullptr);

    table().addTypeLine("  Text/Foo\tFOO  bar ");
    // The type name is matched without regard to case, and an extension the record already holds
    // is not added again: "foo bar" merged with "bar baz" gives foo, bar, baz.
    table().addTypeLine("text/foo bar baz");
    const sHTTPMimeType* record = table().find("text/foo");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->extensions, (std::vector<std::string>{"foo", "bar", "baz"}));

    // Quotes mean nothing in a type line.
    table().addTypeLine("text/q \"a b\"");
    record = table().find("text/q");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->extensions, (std::vector<std::string>{"\"a", "b\""}));

    EXPECT_EQ(table().buildExtensionIndex(nullptr), rvOK);
    EXPECT_EQ(typeOf("BAZ"), "text/foo");
}

TEST_F(MimeTable, DuplicateExtensionsKeepTheFirstTypeByName)
{
    const SystemLogCapture log;

    table().clear();
    // The line for text/zed comes first, yet text/abc wins "dup" because the order of the names
    // decides, not the order of adding. The message names the losing type first and the kept one
    // second.
    table().addTypeLine("text/zed dup only-z");
    table().addTypeLine("text/abc dup");
    std::string message;
    EXPECT_EQ(table().buildExtensionIndex(&message), rvConfigError);
    EXPECT_EQ(message, "Config error, duplicate MIME ext. Ext:dup in text/zed and text/abc");
    EXPECT_EQ(typeOf("dup"), "text/abc");
    // A duplicate makes the build return an error but does not abandon the index: the other
    // extensions still resolve.
    EXPECT_EQ(typeOf("only-z"), "text/zed");

    // One type listing an extension twice is a duplicate too.
    table().clear();
    // Unlike a repeat in a later line, a repeat within one line stays in the record, so the index
    // build finds "t" twice under the same type.
    table().addTypeLine("text/twice t t");
    EXPECT_EQ(table().buildExtensionIndex(nullptr), rvConfigError);
    EXPECT_EQ(typeOf("t"), "text/twice");

    const std::string logged = log.text();
    // The log puts the details in angle brackets after the severity, unlike the message handed to
    // the caller. The second entry below also shows that passing no message pointer does not
    // suppress logging.
    EXPECT_NE(logged.find("Config error, duplicate MIME ext.  {ERROR}  <Ext:dup in text/zed and text/abc>"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("<Ext:t in text/twice and text/twice>"), std::string::npos) << logged;
}

TEST_F(MimeTable, ActionsAndInterfacesFromConfigurationValues)
{
    struct Case {
        const char* value;
        const char* type;
        const char* action;  // nullptr: the value is ignored
    };
    // A value needs exactly two words, the type and the program. Quotes keep a path with blanks
    // together as one word, and backslashes become forward slashes, so C:\bin\run.exe is stored as
    // C:/bin/run.exe.
    const Case cases[] = {
        {"text/x-perl \"/opt/my tools/perl\"", "text/x-perl", "/opt/my tools/perl"},
        {"Text/X-Win C:\\bin\\run.exe", "text/x-win", "C:/bin/run.exe"},
        {"text/x-three a b", "text/x-three", nullptr},
        {"text/x-one", "text/x-one", nullptr},
    };
    for (const auto& c : cases) {
        table().addAction(c.value);
        const sHTTPMimeType* record = table().find(c.type);
        if (c.action == nullptr) {
            EXPECT_EQ(record, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(record, nullptr) << c.value;
        EXPECT_EQ(record->action, c.action);
        EXPECT_TRUE(record->extensions.empty());
    }

    struct InterfaceCase {
        const char* word;
        eactioninterface interface;
    };
    // The order matters, as every row changes the same text/x-perl record made by the loop above.
    // The last row expects the value that the EXECLNH row left behind.
    const InterfaceCase interfaces[] = {
        {"exe", actionInterfaceExe},
        {"Execl", actionInterfaceExecl},
        {"EXECLNH", actionInterfaceExeclnh},
        {"bogus", actionInterfaceExeclnh},  // leaves the interface as it was
    };
    for (const auto& c : interfaces) {
        table().addActionInterface(std::string("text/x-perl ") + c.word);
        EXPECT_EQ(table().find("text/x-perl")->interface, c.interface) << c.word;
    }
    std::string action;
    eactioninterface interface = actionInterfaceNone;
    EXPECT_EQ(table().actionOf("text/x-perl", action, interface), rvOK);
    EXPECT_EQ(interface, actionInterfaceExeclnh);
}

TEST_F(MimeTable, LoadDefaultsUndoesEveryChange)
{
    table().clear();
    table().addTypeLine("text/only only");
    table().buildExtensionIndex(nullptr);
    // No index build follows this call, so the lookups below show that loadDefaults renews the
    // extension index as well as the records: "htm" resolves again and "only" is gone.
    table().loadDefaults();
    EXPECT_EQ(table().types().size(), 36u);
    EXPECT_EQ(table().find("text/only"), nullptr);
    EXPECT_EQ(typeOf("htm"), "text/html");
    EXPECT_EQ(typeOf("only"), "");
}

}  // namespace
