/*
 * Checks the conversion between dotted text and IPv4 addresses, and the lookup of localhost by
 * name and by address. Addresses are in network byte order throughout, so expected values written
 * in host order pass through htonl first.
 */
#include "platform/os_resolver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>

TEST(OsResolver, ParsesAndFormatsDottedText)
{
    struct Case {
        const char* text;
        std::uint32_t hostOrder;
    };
    const Case cases[] = {
        {"10.0.0.1", 0x0a000001},
        {"0x10.0.0.1", 0x10000001},
        {"1.2.3", 0x01020003},  // the classic short form
        {"255.255.255.255", 0xffffffff},
        {"server1", 0xffffffff},
        {"1.2.3.256", 0xffffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sOSResolver::parseAddress(c.text), htonl(c.hostOrder));
    }
    EXPECT_EQ(sOSResolver::formatAddress(htonl(0x7f000001)), "127.0.0.1");
    EXPECT_EQ(sOSResolver::formatAddress(0), "0.0.0.0");
}

TEST(OsResolver, LooksUpLocalhostBothWays)
{
    sOSHostRecord record;
    ASSERT_TRUE(sOSResolver::current().lookupName("localhost", record));
    EXPECT_NE(std::find(record.addresses.begin(), record.addresses.end(), htonl(INADDR_LOOPBACK)),
              record.addresses.end());
    EXPECT_FALSE(record.name.empty());

    // Cut short at the NUL the name would be "localhost": it names nothing.
    EXPECT_FALSE(sOSResolver::current().lookupName(std::string("localhost\0x", 11), record));
    // The record still held the addresses of the first lookup; a failed one must clear them.
    EXPECT_TRUE(record.addresses.empty());

    std::string name;
    ASSERT_TRUE(sOSResolver::current().lookupAddress(htonl(INADDR_LOOPBACK), name));
    EXPECT_FALSE(name.empty());
}
