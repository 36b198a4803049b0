/*
 * Runs the socket start-up wrapper against a scripted layer and compares its return codes and
 * started flag with the calls the layer counted; a separate test checks the text for socket error
 * numbers. The fixture puts the fake in place before a test and takes it out afterwards. The
 * wrapper is a single shared instance, so it is destroyed at both ends and a started state cannot
 * carry over into the next test.
 */
#include "foundation/winsock.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "platform/os_socket_startup.h"

namespace {

// A socket layer that offers versions up to a highest one (or, with onlyOne,
// that one whatever is asked), or fails with a given error.
struct FakeLayer : sOSSocketStartup {
    int highest = 0x0202;  // major * 256 + minor
    bool onlyOne = false;
    int failWith = 0;
    int startups = 0;
    int cleanups = 0;

    int startup(std::uint8_t major, std::uint8_t minor, sOSSocketVersionInfo& info) override
    {
        // Counted before the failure check, so a refused attempt shows in the counter too.
        ++startups;
        if (failWith)
            return failWith;
        // Packing the version into one number lets std::min compare it: asked for 2.2 (514) with
        // 2.1 (513) as highest, the layer answers 2.1. With onlyOne the request is ignored, so
        // asking for 2.0 still yields 2.1.
        int inUse = onlyOne ? highest : std::min(major * 256 + minor, highest);
        info.major = static_cast<std::uint8_t>(inUse / 256);
        info.minor = static_cast<std::uint8_t>(inUse % 256);
        info.highestMajor = static_cast<std::uint8_t>(highest / 256);
        info.highestMinor = static_cast<std::uint8_t>(highest % 256);
        info.description = "fake";
        return 0;
    }
    void cleanup() override { ++cleanups; }
};

struct WinsockTest : ::testing::Test {
    FakeLayer layer;
    void SetUp() override
    {
        sXPWinsock::destroyInstance();
        sOSSocketStartup::setCurrent(&layer);
    }
    void TearDown() override
    {
        // Destroyed while the fake is still current, so whatever the instance asks of the layer on
        // its way out reaches a live object.
        sXPWinsock::destroyInstance();
        sOSSocketStartup::setCurrent(nullptr);
    }
};

}  // namespace

TEST_F(WinsockTest, InitNegotiatesTwoPointTwoElseExactlyTwoPointZero)
{
    struct Case {
        const char* what;
        int highest;
        bool onlyOne;
        int failWith;
        ereturnvalue result;
        int startups, cleanups;
        bool started;
        int inUse;
    };
    // In the "up to 2.1" row, the request for 2.2 yields 2.1, which is given back with one
    // cleanup, and the second request gets exactly 2.0. "only 2.1" gives back both answers and
    // still reports 2.1 as the version. Error 10092 leads to a second attempt, while 10067 and
    // 10091 end after one; a failed startup is not paired with a cleanup.
    const Case cases[] = {
        {"2.2 offered", 0x0202, false, 0, rvOK, 1, 0, true, 0x0202},
        {"up to 2.1", 0x0201, false, 0, rvOK, 2, 1, true, 0x0200},
        {"up to 2.0", 0x0200, false, 0, rvOK, 2, 1, true, 0x0200},
        {"only 2.1", 0x0201, true, 0, rvOSDoesNotSupport, 2, 2, false, 0x0201},
        {"process limit", 0, false, 10067, rvOSResourceLimit, 1, 0, false, 0},
        {"version refused", 0, false, 10092, rvOSDoesNotSupport, 2, 0, false, 0},
        {"not ready", 0, false, 10091, rvOSError, 1, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sXPWinsock::destroyInstance();
        // Zeroes the counters after the old instance is gone, so its calls cannot count towards
        // this case. The object keeps its address, so the pointer given to setCurrent in SetUp
        // stays valid.
        layer = FakeLayer();
        layer.highest = c.highest;
        layer.onlyOne = c.onlyOne;
        layer.failWith = c.failWith;
        sXPWinsock* winsock = sXPWinsock::instance();
        ASSERT_NE(winsock, nullptr);
        EXPECT_EQ(winsock->init(), c.result);
        EXPECT_EQ(layer.startups, c.startups);
        EXPECT_EQ(layer.cleanups, c.cleanups);
        EXPECT_EQ(winsock->isStarted(), c.started);
        EXPECT_EQ(winsock->getVersionMajor() * 256 + winsock->getVersionMinor(), c.inUse);
    }
}

TEST_F(WinsockTest, SecondInitAndCleanupFollowTheStartedFlag)
{
    sXPWinsock* winsock = sXPWinsock::instance();
    EXPECT_EQ(winsock, sXPWinsock::instance());
    EXPECT_EQ(winsock->cleanup(), rvPrograming);
    EXPECT_EQ(layer.cleanups, 0);

    ASSERT_EQ(winsock->init(), rvOK);
    EXPECT_EQ(winsock->getDescription(), "fake");
    // A repeated init succeeds without a second startup, so the single cleanup below balances it.
    EXPECT_EQ(winsock->init(), rvOK);
    EXPECT_EQ(layer.startups, 1);

    EXPECT_EQ(winsock->cleanup(), rvOK);
    EXPECT_EQ(layer.cleanups, 1);
    EXPECT_FALSE(winsock->isStarted());
    EXPECT_EQ(winsock->cleanup(), rvPrograming);
}

TEST(SocketErrorText, NamesEveryWinsockErrorAndNothingElse)
{
    struct Case {
        int error;
        const char* name;
    };
    const Case named[] = {
        {10004, "EINTR"}, {10009, "EBADF"}, {10013, "EACCES"}, {10014, "EFAULT"},
        {10022, "EINVAL"}, {10024, "EMFILE"}, {10035, "EWOULDBLOCK"}, {10036, "EINPROGRESS"},
        {10037, "EALREADY"}, {10038, "ENOTSOCK"}, {10039, "EDESTADDRREQ"}, {10040, "EMSGSIZE"},
        {10041, "EPROTOTYPE"}, {10042, "ENOPROTOOPT"}, {10043, "EPROTONOSUPPORT"},
        {10044, "ESOCKTNOSUPPORT"}, {10045, "EOPNOTSUPP"}, {10046, "EPFNOSUPPORT"},
        {10047, "EAFNOSUPPORT"}, {10048, "EADDRINUSE"}, {10049, "EADDRNOTAVAIL"},
        {10050, "ENETDOWN"}, {10051, "ENETUNREACH"}, {10052, "ENETRESET"},
        {10053, "ECONNABORTED"}, {10054, "ECONNRESET"}, {10055, "ENOBUFS"}, {10056, "EISCONN"},
        {10057, "ENOTCONN"}, {10058, "ESHUTDOWN"}, {10059, "ETOOMANYREFS"}, {10060, "ETIMEDOUT"},
        {10061, "ECONNREFUSED"}, {10062, "ELOOP"}, {10063, "ENAMETOOLONG"}, {10064, "EHOSTDOWN"},
        {10065, "EHOSTUNREACH"}, {10066, "ENOTEMPTY"}, {10067, "EPROCLIM"}, {10068, "EUSERS"},
        {10069, "EDQUOT"}, {10070, "ESTALE"}, {10071, "EREMOTE"}, {10091, "SYSNOTREADY"},
        {10092, "VERNOTSUPPORTED"}, {10093, "NOTINITIALISED"}, {10101, "EDISCON"},
    };
    ASSERT_EQ(std::size(named), 47u);
    int namedCount = 0;
    // The range reaches past both ends of the table (10004 to 10101), so the gaps inside and the
    // numbers around it are checked as unknown.
    for (int error = 9990; error <= 10110; ++error) {
        auto it = std::find_if(std::begin(named), std::end(named),
                               [&](const Case& c) { return c.error == error; });
        // Starting from existing text shows that the message is appended, not assigned.
        std::string text = "x. ";
        socketErrorText(error, text);
        SCOPED_TRACE(error);
        if (it != std::end(named)) {
            ++namedCount;
            EXPECT_EQ(text, std::string("x. Socket error: ") + it->name);
        } else {
            EXPECT_EQ(text, "x. Socket error: Unknown");
        }
    }
    // Falls short of 47 if a table entry lies outside the loop's range or repeats a number.
    EXPECT_EQ(namedCount, 47);
    // 4 and 104 are EINTR and ECONNRESET on Linux; such native numbers must stay unknown here.
    for (int error : {0, 1, -1, 4, 104}) {
        std::string text;
        socketErrorText(error, text);
        EXPECT_EQ(text, "Socket error: Unknown") << error;
    }
}
