/*
 * Checks a block of text that several objects share through one mapped file. The fixture sets
 * LWWS_RUNTIME_DIR to a temporary folder, where the file appears under the block's name. One
 * object creates the block and others open it; after that, text or lines written through one can
 * be read through another. Some checks read the file itself to see the bytes behind the text.
 */
#include "foundation/shared_text_block.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class SharedTextBlockTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("LWWS_RUNTIME_DIR", folder.text().c_str(), 1); }
    void TearDown() override { ::unsetenv("LWWS_RUNTIME_DIR"); }

    std::string fileBytes(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder folder;
};

}  // namespace

TEST_F(SharedTextBlockTest, OpensOnlyWhatExistsAndCreatesOnlyWhatDoesNot)
{
    sXPSharedTextBlock first("Block");
    EXPECT_FALSE(first.openExisting());
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(first.create());
    EXPECT_TRUE(first.createdFile());
    EXPECT_EQ(first.filePath(), folder / "Block");
    EXPECT_EQ(first.semaphoreName(), "BlockSemaphore");

    sXPSharedTextBlock second("Block");
    EXPECT_FALSE(second.create()) << "a live block is never made anew";
    ASSERT_TRUE(second.openExisting());
    EXPECT_FALSE(second.createdFile());
    ASSERT_TRUE(first.writeText("shared"));
    std::string text;
    ASSERT_TRUE(second.readText(text));
    EXPECT_EQ(text, "shared");

    // Opening an open block closes it and fails.
    EXPECT_FALSE(second.openExisting());
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(second.readText(text));
    EXPECT_EQ(text, "");
    // Only a close that finds the block open reports true.
    EXPECT_TRUE(first.close());
    EXPECT_FALSE(first.close());
}

TEST_F(SharedTextBlockTest, TextIsCutAndTheRestZeroed)
{
    sXPSharedTextBlock block("Block");
    ASSERT_TRUE(block.create());
    ASSERT_TRUE(block.writeText(std::string(40000, 'x')));
    std::string text;
    ASSERT_TRUE(block.readText(text));
    EXPECT_EQ(text, std::string(sXPSharedTextBlock::textLimit, 'x'));

    // Written over the long text on purpose: unless the rest is zeroed, the old x characters would
    // still follow abc.
    ASSERT_TRUE(block.writeText("abc"));
    ASSERT_TRUE(block.readText(text));
    EXPECT_EQ(text, "abc");
    // The mapping is the file: all its 32768 bytes but the text are 0.
    std::string bytes = fileBytes("Block");
    ASSERT_EQ(bytes.size(), sXPSharedTextBlock::blockSize);
    EXPECT_EQ(bytes.substr(0, 3), "abc");
    EXPECT_EQ(bytes.find_first_not_of('\0', 3), std::string::npos);
}

TEST_F(SharedTextBlockTest, LinesSplitAndJoinAtLineFeeds)
{
    sXPSharedTextBlock block("Block");
    ASSERT_TRUE(block.create());
    struct Case {
        std::string text;
        int n;
        std::vector<std::string> lines;
    };
    // When reading, n is a minimum: short text is padded with empty lines, but extra lines are
    // kept. The last text has three line feeds and so gives four lines although n is 2.
    const Case cases[] = {
        {"", 0, {}},
        {"", 2, {"", ""}},
        {"a", 3, {"a", "", ""}},
        {"a\n\nb\n", 2, {"a", "", "b", ""}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(block.writeText(c.text));
        std::vector<std::string> lines = {"old"};
        ASSERT_TRUE(sXPSharedTextBlock::readLines(&block, lines, c.n)) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }

    // When writing, n is the exact count: four lines are cut to three, and a single line is filled
    // up with two empty ones.
    ASSERT_TRUE(sXPSharedTextBlock::writeLines(&block, {"1", "2", "3", "4"}, 3));
    std::string text;
    ASSERT_TRUE(block.readText(text));
    EXPECT_EQ(text, "1\n2\n3") << "lines beyond n are not written";
    ASSERT_TRUE(sXPSharedTextBlock::writeLines(&block, {"1"}, 3));
    ASSERT_TRUE(block.readText(text));
    EXPECT_EQ(text, "1\n\n") << "missing lines are empty";

    std::vector<std::string> lines;
    // A null block is refused with false in both directions.
    EXPECT_FALSE(sXPSharedTextBlock::readLines(nullptr, lines, 5));
    EXPECT_FALSE(sXPSharedTextBlock::writeLines(nullptr, lines, 5));
}
