/*
 * Tests the shared sXPDnsCache against a fake resolver that counts its questions, so that a cache
 * hit shows as a counter that did not move. Text in numeric form is answered at once, and other
 * names go to the resolver unless a fresh entry exists. The cache is a single instance that
 * outlives each test, so the fixture clears the names it uses and restores lifetime and resolver.
 * The last test checks how one host entry is filled and when it expires, without the cache.
 */
#include "foundation/dns_cache.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

#include "platform/os_resolver.h"

namespace {

std::uint32_t ipOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t ip;
    std::memcpy(&ip, bytes, 4);
    return ip;
}

// A resolver that knows the names and addresses a test gives it and counts
// every question.
struct FakeResolver : sOSResolver {
    std::map<std::string, sOSHostRecord> names;  // lower-case keys: look-ups ignore case
    std::map<std::uint32_t, std::string> addresses;
    int nameLookups = 0;
    int addressLookups = 0;
    std::string lastAsked;

    bool lookupName(const std::string& name, sOSHostRecord& out) override
    {
        // Counted before the search, so failed questions count as well; the test for unknown names
        // relies on that.
        ++nameLookups;
        lastAsked = name;
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        auto it = names.find(key);
        if (it == names.end())
            return false;
        out = it->second;
        return true;
    }
    bool lookupAddress(std::uint32_t ip, std::string& name) override
    {
        ++addressLookups;
        auto it = addresses.find(ip);
        if (it == addresses.end())
            return false;
        name = it->second;
        return true;
    }
};

struct DnsCacheTest : ::testing::Test {
    FakeResolver resolver;
    sXPDnsCache* cache = sXPDnsCache::instance();

    void SetUp() override
    {
        sOSResolver::setCurrent(&resolver);
        resolver.names["server1"] = {"server1.example", {"s1"}, {ipOf(192, 168, 0, 1), ipOf(192, 168, 0, 2)}};
        resolver.addresses[ipOf(192, 168, 0, 1)] = "server1.example";
        // Entries stored by an earlier test would still be fresh and would answer in place of the
        // fake. The keys are in lower case, the form in which the cache keeps them.
        for (const char* key : {"server1", "1.2.3", "unknown.name"})
            cache->erase(key);
        cache->setLifetime(sXPTimeSpanMinutes(30));
    }
    void TearDown() override
    {
        // The fake is a member of the fixture and is destroyed with it, so the global pointer must
        // let go of it first. Null brings back the system's resolver.
        sOSResolver::setCurrent(nullptr);
        cache->setLifetime(sXPTimeSpanMinutes(30));
    }
};

}  // namespace

TEST_F(DnsCacheTest, NumericTextNeedsNoLookUp)
{
    sXPInetAddress out;
    EXPECT_EQ(cache->resolve("10.0.0.1", out, false), rvOK);
    EXPECT_EQ(out.text, "10.0.0.1");
    EXPECT_EQ(out.ip, ipOf(10, 0, 0, 1));
    // Address 0 stands for no address, so well-formed text still gives an error. The forced
    // refresh changes nothing either: numeric text does not reach the resolver.
    EXPECT_EQ(cache->resolve("0.0.0.0", out, true), rvOSDNSError);
    EXPECT_EQ(out.ip, 0u);
    EXPECT_EQ(out.text, "0.0.0.0");  // the numeric path does not clear the record
    EXPECT_EQ(resolver.nameLookups, 0);

    // Two dots: a name for the resolver.
    EXPECT_EQ(cache->resolve("1.2.3", out, false), rvOSDNSError);
    EXPECT_EQ(resolver.nameLookups, 1);
}

TEST_F(DnsCacheTest, CachesNamesWithoutRegardToCase)
{
    sXPInetAddress out;
    // Set beforehand to show that resolve fills in the address and leaves the caller's port alone.
    out.port = 8080;
    ASSERT_EQ(cache->resolve("Server1", out, false), rvOK);
    EXPECT_EQ(resolver.lastAsked, "Server1");  // asked as given, keyed in lower case
    EXPECT_EQ(out.text, "192.168.0.1");
    EXPECT_EQ(out.port, 8080u);

    // A changed answer is not seen while the entry is fresh...
    resolver.names["server1"].addresses = {ipOf(10, 1, 1, 1)};
    ASSERT_EQ(cache->resolve("SERVER1", out, false), rvOK);
    EXPECT_EQ(resolver.nameLookups, 1);
    EXPECT_EQ(out.text, "192.168.0.1");

    // ...and replaces the entry on a forced refresh.
    ASSERT_EQ(cache->resolve("server1", out, true), rvOK);
    EXPECT_EQ(resolver.nameLookups, 2);
    EXPECT_EQ(out.text, "10.1.1.1");
    // Shows that the forced answer was stored and not just handed out: the new address comes back
    // while the count stays at 2.
    ASSERT_EQ(cache->resolve("server1", out, false), rvOK);
    EXPECT_EQ(resolver.nameLookups, 2);
    EXPECT_EQ(out.text, "10.1.1.1");
}

TEST_F(DnsCacheTest, LifetimeZeroLooksUpEveryTime)
{
    // An entry expires as soon as its age reaches the lifetime. With a lifetime of 0 that is true
    // at age 0, so three calls ask three times.
    cache->setLifetime(sXPTimeSpanMinutes(0));
    sXPInetAddress out;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cache->resolve("server1", out, false), rvOK);
    EXPECT_EQ(resolver.nameLookups, 3);
}

TEST_F(DnsCacheTest, UnknownNameClearsTheRecordAndIsNotCached)
{
    // Starts with a real address to prove that a failed look-up wipes the record, so a caller
    // cannot go on with an old address by mistake.
    sXPInetAddress out(ipOf(1, 2, 3, 4));
    EXPECT_EQ(cache->resolve("unknown.name", out, false), rvOSDNSError);
    EXPECT_EQ(out.ip, 0u);
    EXPECT_TRUE(out.text.empty());
    EXPECT_EQ(cache->resolve("unknown.name", out, false), rvOSDNSError);
    // Failures are not remembered, so a name that starts to exist is found on the next call; the
    // price is a question to the resolver for each attempt.
    EXPECT_EQ(resolver.nameLookups, 2);
}

TEST_F(DnsCacheTest, ANameHoldingANulIsNotFound)
{
    // The system's resolver: asked, it would answer for the text before the NUL.
    sOSResolver::setCurrent(nullptr);
    // The lengths are given because a string built from a plain literal would stop at the NUL. The
    // first name is 9 characters, the NUL and 13 more, 23 in all; cut at the NUL it would be
    // "localhost", which normally resolves.
    for (const std::string& name : {std::string("localhost\0.evil.example", 23), std::string("\0", 1)}) {
        sXPInetAddress out(ipOf(1, 2, 3, 4));
        EXPECT_EQ(cache->resolve(name, out, false), rvOSDNSError);
        EXPECT_EQ(out.ip, 0u);
        EXPECT_TRUE(out.text.empty());
        // These names are not among the keys SetUp clears, so the test removes them from the
        // shared cache itself.
        cache->erase(name);
    }
}

TEST_F(DnsCacheTest, ReverseLookUp)
{
    struct Case {
        const char* address;
        ereturnvalue result;
        const char* name;
    };
    // The name is written on success alone, the opposite of resolve, which clears its record when
    // a look-up fails. ".1.2.3" and "11.2.3." have three dots like a real address, so counting
    // dots is not enough to accept one.
    const Case cases[] = {
        {"192.168.0.1", rvOK, "server1.example"},
        {"192.168.0.9", rvOSDNSError, "untouched"},  // an address without a name
        {".1.2.3", rvInvalidInput, "untouched"},     // a leading dot is refused
        {"11.2.3.", rvInvalidInput, "untouched"},
        {"server1", rvInvalidInput, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::string name = "untouched";
        EXPECT_EQ(cache->reverseLookup(c.address, name, true), c.result);
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(resolver.addressLookups, 2);
}

TEST(HostEntry, TakesTheResolverRecordAndExpires)
{
    sXPHostEntry entry;
    EXPECT_EQ(entry.fillFromHostent(nullptr), rvOSDNSError);
    // The empty alias ends the list, much as a null pointer ends the aliases of a C hostent, so
    // "c" is not taken.
    sOSHostRecord record {"canonical", {"a", "b", "", "c"}, {ipOf(1, 1, 1, 1), ipOf(2, 2, 2, 2)}};
    ASSERT_EQ(entry.fillFromHostent(&record), rvOK);
    EXPECT_EQ(entry.canonicalName, "canonical");
    EXPECT_EQ(entry.aliases, (std::vector<std::string> {"a", "b"}));
    ASSERT_EQ(entry.addresses.size(), 2u);
    EXPECT_EQ(entry.addresses[1].text, "2.2.2.2");
    record.addresses.clear();
    // A record without addresses is a failure, and it also removes the two addresses from the
    // earlier fill: firstAddress finds nothing afterwards.
    EXPECT_EQ(entry.fillFromHostent(&record), rvOSDNSError);
    sXPInetAddress out;
    EXPECT_EQ(entry.firstAddress(out), rvOSDNSError);

    // Filling the entry does not make it count as resolved. Whoever fills it has to set resolvedAt
    // as well, or it is expired from the start.
    EXPECT_TRUE(entry.isExpired(sXPTimeSpanMinutes(30), sXPFileTime()));  // never resolved
    entry.resolvedAt.setNow();
    sXPFileTime later = entry.resolvedAt;
    later.addMinutes(sXPTimeSpanMinutes(29));
    EXPECT_FALSE(entry.isExpired(sXPTimeSpanMinutes(30), later));
    later.addMinutes(sXPTimeSpanMinutes(1));
    EXPECT_TRUE(entry.isExpired(sXPTimeSpanMinutes(30), later));  // at the lifetime's end
    // A time earlier than resolvedAt leaves the entry fresh, so a clock that is set back does not
    // expire it.
    EXPECT_FALSE(entry.isExpired(sXPTimeSpanMinutes(30), sXPFileTime()));
}
