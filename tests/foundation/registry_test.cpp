/*
 * Checks how typed registry values are read and written under lwwsRegistryKey. Before each test
 * the fixture points LWWS_REGISTRY_DIR into that test's own temporary folder, so keys and values
 * do not carry over. The text test plants raw type and bytes through sOSRegistry and reads them
 * back through regReadString. The number test goes through regWriteDword and regReadDword, then
 * looks at the raw value beneath.
 */
#include "foundation/registry.h"
#include "platform/os_registry.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace std::string_literals;

namespace {

class RegistryValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("LWWS_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("LWWS_REGISTRY_DIR"); }

    // The key has to exist before a value can be written, and creating it again must succeed
    // because the tests call this repeatedly. A failed ASSERT leaves only this helper, not the
    // calling test.
    void store(std::string_view name, std::uint32_t type, const std::string& data)
    {
        ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
        ASSERT_TRUE(sOSRegistry::writeValue(lwwsRegistryKey, name, {type, data}));
    }

    TempFolder folder;
};

}  // namespace

TEST_F(RegistryValuesTest, StringsOfEveryTextTypeRead)
{
    struct Case {
        std::uint32_t type;
        std::string data;
        bool read;
        std::string text;
    };
    // The s suffix keeps embedded zero bytes in the data. 255 characters plus the terminator still
    // read, 256 are refused, and a multi-string yields only its first entry.
    const Case cases[] = {
        {regSz, "/srv/lwws\0"s, true, "/srv/lwws"},
        {regExpandSz, "%ROOT%/lwws\0"s, true, "%ROOT%/lwws"},
        {regMultiSz, "first\0second\0\0"s, true, "first"},
        {regSz, std::string(255, 'r') + '\0', true, std::string(255, 'r')},
        {regSz, std::string(256, 'r') + '\0', false, ""},
        {regDword, "\x50\0\0\0"s, false, ""},
    };
    for (const Case& c : cases) {
        store(regValueServerRoot, c.type, c.data);
        std::string text = "old";
        EXPECT_EQ(regReadString(lwwsRegistryKey, &text, regValueServerRoot), c.read) << c.data;
        EXPECT_EQ(text, c.text) << c.data;
    }
    EXPECT_FALSE(regReadString(lwwsRegistryKey, nullptr, regValueServerRoot));
    std::string text = "old";
    EXPECT_FALSE(regReadString(lwwsRegistryKey, &text, "missing"));
    EXPECT_EQ(text, "");
}

TEST_F(RegistryValuesTest, DwordsWriteAndRead)
{
    std::uint32_t number = 7;
    EXPECT_FALSE(regWriteDword(lwwsRegistryKey, 8080, regValueAdminSitePort));
    EXPECT_FALSE(sOSRegistry::keyExists(lwwsRegistryKey)) << "a write creates no key";
    EXPECT_FALSE(regReadDword(lwwsRegistryKey, number, regValueAdminSitePort));
    EXPECT_EQ(number, 0u);

    ASSERT_TRUE(sOSRegistry::createKey(lwwsRegistryKey));
    for (std::uint32_t value : {0u, 8080u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(regWriteDword(lwwsRegistryKey, value, regValueAdminSitePort));
        EXPECT_TRUE(regReadDword(lwwsRegistryKey, number, "ADMINSITEPORT"));
        EXPECT_EQ(number, value);
    }
    sOSRegistryValue raw;
    ASSERT_TRUE(sOSRegistry::readValue(lwwsRegistryKey, regValueAdminSitePort, raw));
    EXPECT_EQ(raw.type, static_cast<std::uint32_t>(regDword));
    EXPECT_EQ(raw.data.size(), 4u);

    // Text now replaces the number under the same name; the refused read must still turn 7 into 0.
    store(regValueAdminSitePort, regSz, "8080\0"s);
    number = 7;
    EXPECT_FALSE(regReadDword(lwwsRegistryKey, number, regValueAdminSitePort));
    EXPECT_EQ(number, 0u);
}
