/*
 * Tests a registry kept in files: keys become directories and a .key file below the folder named
 * by LWWS_REGISTRY_DIR, and values become lines in that file. The fixture points the variable at a
 * fresh temporary folder for each test, so every test begins without keys. Tests create a key
 * first, since writes to an absent key are refused, then go through the static sOSRegistry calls
 * and often read the raw file to check what was stored.
 */
#include "platform/os_registry.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr const char* lwwsKey = "Software\\Lunaweir\\LWWS";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("LWWS_REGISTRY_DIR", root.c_str(), 1); }
    void TearDown() override { ::unsetenv("LWWS_REGISTRY_DIR"); }
    // Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an
    // empty string, not an error.
    static std::string fileText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Must stay declared before root, whose initializer calls folder.path().
    TempFolder folder;
    fs::path root = folder.path() / "registry";  // not there yet: the first createKey makes it
};

}  // namespace

TEST_F(RegistryTest, AnyBytesRoundTrip)
{
    ASSERT_TRUE(sOSRegistry::createKey(lwwsKey));
    struct Case {
        std::uint32_t type;
        std::string name;
        std::string data;
    };
    // The s suffix keeps embedded and trailing NULs as part of the data; a plain literal would end
    // at the first one. The cases also cover an empty name, empty data, a newline inside a name
    // and a type given as a bare number.
    const std::vector<Case> cases = {
        {regSz, "serverRoot", "/srv/lw ws/%20 100%\0"s},
        {regExpandSz, "path", "%HOME%\\x\0"s},
        {regMultiSz, "list", "one\0two words\0\0"s},
        {regDword, "adminSitePort", "\x0f\x27\0\0"s},
        {3, "binary", "\n\r\t \xff\x80\x7f%%\0end"s},
        {regSz, "", "the default value\0"s},
        {regSz, "name with\nodd %bytes\xe9", ""},
    };
    // All values are written before the first is read, so a write that damages an earlier value
    // shows up below.
    for (const Case& c : cases)
        ASSERT_TRUE(sOSRegistry::writeValue(lwwsKey, c.name, {c.type, c.data})) << c.name;
    for (const Case& c : cases) {
        sOSRegistryValue value;
        ASSERT_TRUE(sOSRegistry::readValue(lwwsKey, c.name, value)) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
    // One line per value after the header, whatever the bytes held.
    std::string text = fileText(root / "software/lunaweir/lwws.key");
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(text.rfind("lwws-registry 1\n", 0), 0u);
    // Seven values and the header make eight newlines. A raw newline from a name or from the
    // binary data would raise the count, so those bytes must be stored escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(cases.size()) + 1);
}

TEST_F(RegistryTest, KeysAndNamesCompareWithoutCase)
{
    // Slash and backslash both separate components, and creating a nested key makes its parents
    // exist too.
    ASSERT_TRUE(sOSRegistry::createKey("SOFTWARE/Lunaweir/lwws"));
    EXPECT_TRUE(sOSRegistry::keyExists(lwwsKey));
    EXPECT_TRUE(sOSRegistry::keyExists("Software"));
    EXPECT_TRUE(sOSRegistry::keyExists("software\\LUNAWEIR"));
    EXPECT_FALSE(sOSRegistry::keyExists("Software\\Lunaweir\\Other"));
    EXPECT_TRUE(fs::is_regular_file(root / "software/lunaweir/lwws.key"));

    ASSERT_TRUE(sOSRegistry::writeValue(lwwsKey, "serverRoot", {regSz, "a\0"s}));
    // Same value under another spelling: the data is replaced, while the stored name keeps its
    // first form.
    ASSERT_TRUE(sOSRegistry::writeValue("software\\lunaweir\\lwws", "SERVERROOT", {regSz, "b\0"s}));
    sOSRegistryValue value;
    ASSERT_TRUE(sOSRegistry::readValue(lwwsKey, "ServerRoot", value));
    EXPECT_EQ(value.data, "b\0"s);
    std::string text = fileText(root / "software/lunaweir/lwws.key");
    EXPECT_NE(text.find(" serverRoot "), std::string::npos) << "the first spelling stays: " << text;
    EXPECT_EQ(text.find("SERVERROOT"), std::string::npos);
}

TEST_F(RegistryTest, WritesNeedAnExistingKey)
{
    EXPECT_FALSE(sOSRegistry::writeValue(lwwsKey, "runAsService", {regDword, "\1\0\0\0"s}));
    EXPECT_FALSE(fs::exists(root)) << "a failed write creates nothing";
    sOSRegistryValue value;
    EXPECT_FALSE(sOSRegistry::readValue(lwwsKey, "runAsService", value));
    // Only separators, so no component is left to name a key.
    EXPECT_FALSE(sOSRegistry::createKey("\\/\\"));

    ASSERT_TRUE(sOSRegistry::createKey(lwwsKey));
    EXPECT_FALSE(sOSRegistry::readValue(lwwsKey, "runAsService", value));
    EXPECT_FALSE(sOSRegistry::deleteValue(lwwsKey, "runAsService"));
    ASSERT_TRUE(sOSRegistry::writeValue(lwwsKey, "runAsService", {regDword, "\1\0\0\0"s}));
    ASSERT_TRUE(sOSRegistry::writeValue(lwwsKey, "startOnBootup", {regDword, "\0\0\0\0"s}));
    // Deletion ignores case as well, and must leave the neighbouring startOnBootup in place.
    EXPECT_TRUE(sOSRegistry::deleteValue(lwwsKey, "RunAsService"));
    EXPECT_FALSE(sOSRegistry::readValue(lwwsKey, "runAsService", value));
    EXPECT_TRUE(sOSRegistry::readValue(lwwsKey, "startOnBootup", value));
    EXPECT_TRUE(sOSRegistry::createKey(lwwsKey)) << "creating an existing key opens it";
    EXPECT_TRUE(sOSRegistry::readValue(lwwsKey, "startOnBootup", value)) << "and keeps its values";
}

TEST_F(RegistryTest, NothingIsWorldWritableAndNoTemporaryFileStays)
{
    ASSERT_TRUE(sOSRegistry::createKey(lwwsKey));
    ASSERT_TRUE(sOSRegistry::writeValue(lwwsKey, "serverRoot", {regSz, "/srv\0"s}));
    // Visits the directories as well as the key file, but not root itself, which the iterator does
    // not return.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << entry.path();
        EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
    }
}

TEST_F(RegistryTest, AKeyFileThatDoesNotParseIsLeftAlone)
{
    ASSERT_TRUE(sOSRegistry::createKey(lwwsKey));
    fs::path file = root / "software/lunaweir/lwws.key";
    // In order: a missing header, a line without a data field, a type that is not a number, an
    // escape with a bad hex digit, and two names that differ only in case and so are duplicates.
    const std::string broken[] = {"not a key file\n", "lwws-registry 1\n1 name\n", "lwws-registry 1\nx a b\n",
                                  "lwws-registry 1\n1 a %G0\n", "lwws-registry 1\n1 a b\n1 A c\n"};
    for (const std::string& text : broken) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the calls below read it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        sOSRegistryValue value;
        EXPECT_FALSE(sOSRegistry::readValue(lwwsKey, "a", value)) << text;
        // A write must fail rather than start a new file over one it cannot read, which would lose
        // whatever the file held.
        EXPECT_FALSE(sOSRegistry::writeValue(lwwsKey, "a", {regSz, "x"})) << text;
        EXPECT_EQ(fileText(file), text);
    }
}

// Four threads put 25 values each into the same key file. If two writers loaded the file and
// stored it back without excluding each other, the later store would drop the other's value, and
// one of the 100 reads at the end would fail.
TEST_F(RegistryTest, ConcurrentWritersLoseNoValue)
{
    ASSERT_TRUE(sOSRegistry::createKey(lwwsKey));
    constexpr int writers = 4;
    constexpr int valuesEach = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop changes it while the threads run.
        threads.emplace_back([w] {
            for (int i = 0; i < valuesEach; ++i) {
                std::string name = "v" + std::to_string(w) + "_" + std::to_string(i);
                sOSRegistry::writeValue(lwwsKey, name, {regSz, name});
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < valuesEach; ++i) {
            std::string name = "v" + std::to_string(w) + "_" + std::to_string(i);
            sOSRegistryValue value;
            EXPECT_TRUE(sOSRegistry::readValue(lwwsKey, name, value) && value.data == name) << name;
        }
    }
}
