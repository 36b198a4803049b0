#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/script_page_fixture.h"

namespace {

using ScriptPageStoreTest = ScriptPageTest;

std::size_t countOf(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

TEST_F(ScriptPageStoreTest, AnEditedIncludeIsServedAtTheNextRequest)
{
    page("inc.wlw", "echo(\"one\");");
    page("page.wlw", "[<?lwl\n#include \"inc.wlw\"\n ?>]");
    ASSERT_TRUE(startScripts());
    for (int k = 0; k < 2; ++k) {
        CurlReply reply = get("/page.wlw");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "[one]");
    }
    // Same size; the modification time moved on by a second.
    const std::filesystem::path include = server.root() + "/htdocs/inc.wlw";
    const auto when = std::filesystem::last_write_time(include);
    page("inc.wlw", "echo(\"two\");");
    std::filesystem::last_write_time(include, when + std::chrono::seconds(1));
    EXPECT_EQ(get("/page.wlw").body, "[two]");
    EXPECT_EQ(get("/page.wlw").body, "[two]");
}

TEST_F(ScriptPageStoreTest, ACompileErrorIsShownAndLoggedAtEveryRequest)
{
    page("bad.wlw", "a<?lwl echo(; ?>b");
    ASSERT_TRUE(startScripts());
    for (int k = 0; k < 2; ++k) {
        CurlReply reply = get("/bad.wlw");
        EXPECT_NE(reply.body.find("Compilation error"), std::string::npos) << reply.body;
    }
    // The log is written behind the answers.
    EXPECT_TRUE(server.waitForText(kSystemLogFile, "Compilation Error", 2));
    EXPECT_EQ(countOf(server.readFile(kSystemLogFile), "Compilation Error"), 2u);
}

}  // namespace
