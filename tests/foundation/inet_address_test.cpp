/*
 * Checks sXPInetAddress, which keeps an address as text and as an IP number in network byte order,
 * together with a port. It is built from a number, a text or a socket address, and the tests
 * follow what copying, assigning and clearing do to each part. The last test covers
 * inetIsNumericAddress, which tells a dotted address from a host name by its characters alone.
 */
#include "foundation/inet_address.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

std::uint32_t ipOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // Network byte order: the first part is the first byte in memory.
    std::uint8_t bytes[4] = {a, b, c, d};
    // Copying the bytes gives the same memory layout on little-endian and big-endian machines,
    // which shifting the parts together would not.
    std::uint32_t ip;
    std::memcpy(&ip, bytes, 4);
    return ip;
}

}  // namespace

TEST(InetAddress, BuildsFromIpTextAndSocketAddress)
{
    sXPInetAddress fromIp(ipOf(10, 0, 0, 1));
    EXPECT_EQ(fromIp.text, "10.0.0.1");
    EXPECT_EQ(fromIp.isValid(), rvOK);

    sXPInetAddress fromText(std::string("0x10.0.0.1"));
    EXPECT_EQ(fromText.text, "0x10.0.0.1");  // the text stays as given
    // The prefix makes the first part hexadecimal, so 0x10 is 16.
    EXPECT_EQ(fromText.ip, ipOf(16, 0, 0, 1));
    EXPECT_EQ(sXPInetAddress(std::string("no.such")).ip, ipOf(255, 255, 255, 255));

    sXPInetAddress fromSocket;
    EXPECT_EQ(fromSocket.setFromSockaddr({ipOf(127, 0, 0, 1), 8080}), rvOK);
    EXPECT_EQ(fromSocket.text, "127.0.0.1");
    EXPECT_EQ(fromSocket.port, 8080u);
    // Address 0 is reported as an error, yet the text is still filled in.
    EXPECT_EQ(fromSocket.setFromSockaddr({0, 80}), rvOSDNSError);
    EXPECT_EQ(fromSocket.text, "0.0.0.0");
}

TEST(InetAddress, AssignmentKeepsThePortWhileCopyTakesIt)
{
    sXPInetAddress source;
    source.setFromSockaddr({ipOf(1, 2, 3, 4), 99});
    sXPInetAddress copy(source);
    EXPECT_EQ(copy.port, 99u);

    sXPInetAddress target;
    // A port of its own, so the checks can tell that assignment and clear change the address and
    // leave the port at 7.
    target.port = 7;
    target = source;
    EXPECT_EQ(target.text, "1.2.3.4");
    EXPECT_EQ(target.ip, source.ip);
    EXPECT_EQ(target.port, 7u);

    target.clear();
    EXPECT_EQ(target.ip, 0u);
    EXPECT_TRUE(target.text.empty());
    EXPECT_EQ(target.port, 7u);
    EXPECT_EQ(target.isValid(), rvOSDNSError);
}

TEST(InetAddress, NumericTest)
{
    struct Case {
        const char* text;
        bool rejectEdgeDots;
        bool numeric;
    };
    // An address counts as numeric with exactly three dots, at least four digits and no characters
    // besides digits, dots and x. So "1.2.3." fails with three digits while "1234..." passes,
    // although it names no real address. The flag additionally refuses a dot at either end.
    const Case cases[] = {
        {"", false, false},
        {"10.0.0.1", false, true},
        {"1.2.3", false, false},          // two dots: a name
        {"0x10.0.0.1", false, true},
        {"0x7f.0.0.1", false, false},     // the letter f
        {"0X10.0.0.1", false, true},
        {"1.2.3.", false, false},         // three dots but three digits
        {".1.2.3", false, false},
        {".11.2.3", false, true},         // edge dots are allowed unless refused
        {".11.2.3", true, false},
        {"11.2.3.", true, false},
        {"1.2.3.4.5", false, false},
        {"x.x.x.x", false, false},        // no digits
        {"1234...", false, true},
        {"1.2.3.4 ", false, false},
        {"server1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inetIsNumericAddress(c.text, c.rejectEdgeDots), c.numeric);
    }
}
