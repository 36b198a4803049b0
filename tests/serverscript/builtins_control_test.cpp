/*
 * Calls the server control and statistics builtins by id through BuiltinScript and reads each
 * result from its global, counted up from slot 10. The live counters belong to one
 * sHTTPServerStats shared by the whole process, while scripts read a copy kept in their
 * interpreter, which changes only when the update builtin runs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/serverscript/builtin_calls.h"
#include "foundation/date_time.h"
#include "webserver/server_stats.h"

namespace {

// Ids as the call opcode takes them. -0x4401 and -0x4402 are used only in the argument count test
// and have no constant.
constexpr std::int32_t idStartTime = -0x4403;
constexpr std::int32_t idRunning = -0x4404;
constexpr std::int32_t idSiteStatus = -0x4405;
constexpr std::int32_t idUpdate = -0x4406;
constexpr std::int32_t idGet = -0x4407;

TEST(ControlBuiltinsTest, CountErrorsNameTheSharedLabels)
{
    // Labels do not identify the builtin: three ids report servercontrol, and idRunning reports
    // serverstarttime.
    const std::vector<std::pair<BuiltinCall, std::string>> cases = {
        {{-0x4401, {"x"}}, "Invalid call to servercontrol. Expecting 0 arguments, 1 were provided"},
        {{-0x4402, {"x", "y"}}, "Invalid call to servercontrol. Expecting 0 arguments, 2 were provided"},
        {{idStartTime, {"x"}}, "Invalid call to serverstarttime. Expecting 0 arguments, 1 were provided"},
        {{idRunning, {"x"}}, "Invalid call to serverstarttime. Expecting 0 arguments, 1 were provided"},
        {{idSiteStatus, {}}, "Invalid call to servercontrol. Expecting 1 arguments, 0 were provided"},
        {{idUpdate, {"x"}}, "Invalid call to updateserverstats. Expecting 0 arguments, 1 were provided"},
        {{idGet, {}}, "Invalid call to getserverstat. Expecting 1 arguments, 0 were provided"},
    };
    for (const auto& [call, expected] : cases) {
        SCOPED_TRACE(expected);
        BuiltinScript script;
        EXPECT_NE(script.result(call.id, call.arguments).find(expected), std::string::npos);
    }
}

TEST(ControlBuiltinsTest, CountersAreASnapshotMatchedByExactName)
{
    BuiltinScript script;
    // Before any update every name answers 0; the request counted after the
    // update does not show until the next one.
    ASSERT_EQ(script.run({{idGet, {"numRequests"}},
                          {idUpdate, {}},
                          {idGet, {"numRequests"}},
                          {idGet, {"NUMREQUESTS"}},
                          {idGet, {"no such counter"}}}),
              rvOK)
        << script.message;
    EXPECT_EQ(script.show(10), "0");
    EXPECT_EQ(script.show(11), "1");
    // Other tests in the same process may already have counted requests, so the starting number is
    // read and not assumed.
    const std::int32_t counted = std::stoi(script.show(12));
    // Case matters, and a wrongly cased name answers 0 just like an unknown one.
    EXPECT_EQ(script.show(13), "0");
    EXPECT_EQ(script.show(14), "0");
    int active = 0;
    sHTTPServerStats::instance()->requestStarted("127.0.0.1", "/", active);
    // The same interpreter runs again and still has its old copy: the first read gives the old
    // number, and only the read after the update shows one more.
    ASSERT_EQ(script.run({{idGet, {"numRequests"}}, {idUpdate, {}}, {idGet, {"numRequests"}}}), rvOK);
    EXPECT_EQ(script.show(10), std::to_string(counted));
    EXPECT_EQ(script.show(12), std::to_string(counted + 1));
    // Looks in the map directly, because the builtin's 0 for an unknown name would hide a missing
    // counter.
    for (const char* name : {"CacheMemSize", "NumCacheItems", "numHits", "numCacheHits", "MaxCacheMemSize",
                             "CacheFlushes", "numActiveConnections", "numConnections", "numRequests",
                             "numActiveRequests", "numProblemRequests", "kbstatsBytesSent", "kbstatsBytesReceived"})
        EXPECT_EQ(script.interpreter.serverStats.count(name), 1u) << name;
}

TEST(ControlBuiltinsTest, NoPassRunningGivesABlankStartAndNoSites)
{
    BuiltinScript script;
    ASSERT_EQ(script.run({{idRunning, {}}, {idSiteStatus, {"no such site"}}, {idStartTime, {}}}), rvOK);
    EXPECT_EQ(script.show(10), "0");
    EXPECT_EQ(script.show(11), "0");
    // Even with no start time the result is a date, only a blank one. The type is asserted first
    // because the next line follows the date pointer.
    ASSERT_EQ(script.interpreter.globals[12].type(), TYPE_DATE);
    EXPECT_TRUE(script.interpreter.globals[12].date()->isBlank());
}

}  // namespace
