/*
 * Tests the version negotiation of socket start-up and the repair of closed standard descriptors.
 * The second test works in a forked child and learns the outcome from its exit status.
 */
#include "platform/os_socket_startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(OsSocketStartup, OffersVersionsUpToTwoPointTwo)
{
    struct Case {
        std::uint8_t major, minor;
        int error;
        std::uint8_t inUseMajor, inUseMinor;
    };
    // A request above 2.2 is lowered to it, so 3.0 succeeds with 2.2, while 1.0 fails with 10092
    // and leaves the version in use at 0.0.
    const Case cases[] = {
        {2, 2, 0, 2, 2},
        {2, 0, 0, 2, 0},
        {1, 1, 0, 1, 1},
        {3, 0, 0, 2, 2},
        {1, 0, 10092, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major * 10 + c.minor);
        sOSSocketVersionInfo info;
        EXPECT_EQ(sOSSocketStartup::current().startup(c.major, c.minor, info), c.error);
        EXPECT_EQ(info.major, c.inUseMajor);
        EXPECT_EQ(info.minor, c.inUseMinor);
        if (c.error == 0) {
            EXPECT_EQ(info.highestMajor, 2);
            EXPECT_EQ(info.highestMinor, 2);
        }
    }
}

TEST(OsSocketStartup, OpensClosedStandardDescriptorsOnDevNull)
{
    // Closing descriptors 0 and 2 in the test program itself would disturb later tests.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        close(2);
        sOSSocketStartup::ensureStandardDescriptors();
        struct stat in {}, err {}, null {};
        // Equal st_rdev values mean the same device, so both descriptors must really be /dev/null.
        bool ok = fstat(0, &in) == 0 && fstat(2, &err) == 0 && stat("/dev/null", &null) == 0 &&
                  in.st_rdev == null.st_rdev && err.st_rdev == null.st_rdev;
        // _exit skips exit handlers and stdio flushing, which belong to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
