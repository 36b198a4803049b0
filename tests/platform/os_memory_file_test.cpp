#include "platform/os_memory_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

TEST(OsMemoryFile, HoldsItsBytesAndAtMostItsNumberOfDescriptors)
{
    sOSMemoryFile file;
    EXPECT_FALSE(file.create(0));
    ASSERT_TRUE(file.create(100000));
    EXPECT_GE(file.handle(), 0);
    EXPECT_EQ(file.size(), 100000u);
    EXPECT_EQ(file.data()[99999], 0);
    std::memcpy(file.data() + 50000, "bytes", 5);
    EXPECT_EQ(std::memcmp(file.data() + 50000, "bytes", 5), 0);

    // With this one held, the rest up to the limit can be had, then none.
    std::vector<std::unique_ptr<sOSMemoryFile>> more;
    for (int i = 1; i < sOSMemoryFile::maxOpen; ++i) {
        more.push_back(std::make_unique<sOSMemoryFile>());
        ASSERT_TRUE(more.back()->create(4096)) << i;
    }
    sOSMemoryFile refused;
    EXPECT_FALSE(refused.create(4096));
    EXPECT_FALSE(refused.isOpen());
    // A released one gives its place back.
    file.release();
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(refused.create(4096));
}
