/*
 * Checks the server statistics through their public calls: the tests open connections, run
 * requests and fail logins for a few addresses, then read the outcome from return codes, copied
 * records and exported counters. Two kinds of state are in play: a record per client address,
 * which a connection creates and a purge or reset removes, and server-wide totals, which grow even
 * for addresses without a record. Purge and lock-out checks take the time as an argument, so a day
 * passes without waiting. A fixture test gets a fresh statistics object; the singleton test
 * destroys the shared one itself.
 */
#include "webserver/server_stats.h"

#include "foundation/file_time.h"
#include "webserver/request_stats_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The clock is read anew on each call, so two calls with the same argument can give slightly
// different times. Tests that compare against a limit leave a margin for this.
sXPFileTime nowPlusSeconds(std::int64_t seconds)
{
    sXPFileTime t;
    t.setNow();
    t.addSeconds(sXPTimeSpanSeconds(seconds));
    return t;
}

sXPFileTime nowPlusMinutes(std::int64_t minutes) { return nowPlusSeconds(minutes * 60); }

// Starts from an empty map, so at() on the result throws for a counter the export left out instead
// of reading it as 0.
std::map<std::string, int> exported(sHTTPServerStats& stats)
{
    std::map<std::string, int> counters;
    EXPECT_EQ(stats.exportCounters(counters), rvOK);
    return counters;
}

// A client has a record while the statistics do not answer it as locked out.
bool hasRecord(sHTTPServerStats& stats, const std::string& client)
{
    // An unknown client and a locked-out one both answer true here, so this holds only for clients
    // that are not locked out at present.
    return !stats.isLockedOut(client, nowPlusSeconds(0));
}

constexpr const char* client = "10.0.0.7";

class ServerStatsTest : public ::testing::Test {
protected:
    // Opens a connection of the address and gives the copy of its record.
    std::unique_ptr<sHTTPClientStats> open(const char* address)
    {
        std::unique_ptr<sHTTPClientStats> record;
        EXPECT_EQ(stats.connectionOpened(1, address, record), rvOK);
        return record;
    }

    sHTTPServerStats stats;
};

TEST_F(ServerStatsTest, ConnectionsOfOneClientShareItsRecord)
{
    // The records handed out are copies: the second open raises the count to 2, yet the first copy
    // still shows 1.
    const auto first = open(client);
    const auto second = open(client);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->activeConnections, 1);
    EXPECT_EQ(second->activeConnections, 2);
    EXPECT_EQ(second->clientAddress, client);
    EXPECT_TRUE(second->lastClose.isZero());

    EXPECT_EQ(stats.connectionClosed(client, 100, 10), rvOK);
    EXPECT_EQ(stats.connectionClosed(client, 100, 10), rvOK);
    EXPECT_EQ(open("10.0.0.8")->activeConnections, 1) << "another address has its own record";

    const auto counters = exported(stats);
    // The total counts the three opens and does not fall with the closes; the active count is 3 -
    // 2 = 1.
    EXPECT_EQ(counters.at("numConnections"), 3);
    EXPECT_EQ(counters.at("numActiveConnections"), 1);
}

TEST_F(ServerStatsTest, IdleRecordSurvivesPurgesForADay)
{
    open(client);
    open("10.0.0.9");  // stays open
    stats.connectionClosed(client, 0, 0);

    // The record has been idle since the close just above. At 1430 and 1436 minutes it is still
    // short of the 1440 minutes of a day, and the six minutes between the two let the second purge
    // run, which makes 1436 the last run for the next step.
    EXPECT_EQ(stats.purge(nowPlusMinutes(1430)), rvOK);
    EXPECT_TRUE(hasRecord(stats, client));
    EXPECT_EQ(stats.purge(nowPlusMinutes(1436)), rvOK);
    EXPECT_TRUE(hasRecord(stats, client));
    // Had it run, this purge would find the record idle for more than a day.
    EXPECT_EQ(stats.purge(nowPlusSeconds(1440 * 60 + 30)), rvOK) << "within five minutes of the last run";
    EXPECT_TRUE(hasRecord(stats, client)) << "the purge did nothing";
    // This is 14 minutes after the last purge that ran, so it runs too, and 1450 idle minutes are
    // over a day. The skipped purge at 1440.5 minutes was only 4.5 minutes after that run.
    EXPECT_EQ(stats.purge(nowPlusMinutes(1450)), rvOK);
    EXPECT_FALSE(hasRecord(stats, client));
    EXPECT_TRUE(hasRecord(stats, "10.0.0.9")) << "a record with an open connection is never purged";
    EXPECT_EQ(stats.purge(nowPlusMinutes(100000)), rvOK);
    EXPECT_TRUE(hasRecord(stats, "10.0.0.9"));
}

TEST_F(ServerStatsTest, RunningRequestsAreCountedPerClientAndPath)
{
    open(client);
    open("10.0.0.8");

    struct Step {
        const char* client;
        const char* path;
        bool start;  // else finish
        int count;   // after the step, for this client and path
    };
    // The steps run in order against one statistics object, so each expected count builds on the
    // rows before it.
    const Step steps[] = {
        {client, "/a.html", true, 1},
        {client, "/a.html", true, 2},
        {client, "/A.html", true, 1},  // paths compare byte by byte
        {"10.0.0.8", "/a.html", true, 1},
        {client, "/a.html", false, 1},
        {client, "/a.html", false, 0},
        {client, "/a.html", false, 0},  // finishing an absent path changes nothing
        {client, "/a.html", true, 1},
    };
    for (const auto& s : steps) {
        if (s.start) {
            // Starts at -1, a value no step expects, so a call that failed to set the count would
            // show.
            int count = -1;
            EXPECT_EQ(stats.requestStarted(s.client, s.path, count), rvOK);
            EXPECT_EQ(count, s.count) << s.client << s.path;
        } else {
            EXPECT_EQ(stats.requestFinished(s.client, s.path, 0, false), rvOK);
        }
        EXPECT_EQ(stats.activeRequestsFor(s.client, s.path), s.count) << s.client << s.path;
    }
    int count = 42;
    EXPECT_EQ(stats.requestStarted(client, "", count), rvOK);
    EXPECT_EQ(count, 42) << "an empty path leaves the count as it was";

    const auto counters = exported(stats);
    // The totals go by calls, not by paths. Five starts in the table and the one with an empty
    // path make 6; the three finishes bring the active count to 3, including the finish whose path
    // was no longer there.
    EXPECT_EQ(counters.at("numRequests"), 6);
    EXPECT_EQ(counters.at("numActiveRequests"), 3);
}

TEST_F(ServerStatsTest, UnknownClientIsLockedOutAndCountedServerWide)
{
    // Starts at 5 to show that a start for an unknown client sets the count to 0, unlike the empty
    // path of a known client, which leaves it alone.
    int count = 5;
    EXPECT_TRUE(stats.isLockedOut("192.168.1.1", nowPlusSeconds(0)));
    EXPECT_EQ(stats.requestStarted("192.168.1.1", "/", count), rvNotFound);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stats.requestFinished("192.168.1.1", "/", 0, true), rvNotFound);
    EXPECT_EQ(stats.authFailed("192.168.1.1", 5, sXPTimeSpanSeconds(60)), rvNotFound);
    EXPECT_EQ(stats.connectionClosed("192.168.1.1", 2048, 0), rvNotFound);
    EXPECT_EQ(stats.activeRequestsFor("192.168.1.1", "/"), 0);

    // The calls returned rvNotFound, yet the request, its problem flag and the 2048 bytes (2 KB)
    // still reached the server-wide totals.
    const auto counters = exported(stats);
    EXPECT_EQ(counters.at("numRequests"), 1);
    EXPECT_EQ(counters.at("numProblemRequests"), 1);
    EXPECT_EQ(counters.at("numActiveConnections"), 0) << "an unmatched close never goes below 0";
    EXPECT_EQ(counters.at("kbstatsBytesSent"), 2);
}

TEST_F(ServerStatsTest, LockOutAfterRepeatedFailuresAndItsExpiry)
{
    open(client);
    open(client);  // a lock-out holds across every connection of the address
    open("10.0.0.8");
    const sXPTimeSpanSeconds hour(3600);

    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(stats.authFailed(client, 5, hour), rvOK);
    EXPECT_FALSE(stats.isLockedOut(client, nowPlusSeconds(0))) << "four failures leave the client free";
    // The lock-out begins at some moment between these two readings. An hour less a second after
    // the earlier one is therefore surely inside it, and an hour after the later one surely at or
    // past its end, however slowly the test runs.
    const sXPFileTime beforeFifth = nowPlusSeconds(0);
    ASSERT_EQ(stats.authFailed(client, 5, hour), rvOK);
    const sXPFileTime afterFifth = nowPlusSeconds(0);

    sXPFileTime stillLocked = beforeFifth;
    stillLocked.addSeconds(sXPTimeSpanSeconds(3599));
    EXPECT_TRUE(stats.isLockedOut(client, nowPlusSeconds(0)));
    EXPECT_TRUE(stats.isLockedOut(client, stillLocked));
    EXPECT_FALSE(stats.isLockedOut("10.0.0.8", nowPlusSeconds(0))) << "other addresses are free";

    sXPFileTime runOut = afterFifth;
    runOut.addSeconds(hour);
    // Asking with a time past the end also clears the lock-out. That is why the next question, put
    // with the present time that was still inside the hour, answers false; swapping the two would
    // change the result.
    EXPECT_FALSE(stats.isLockedOut(client, runOut));
    EXPECT_FALSE(stats.isLockedOut(client, nowPlusSeconds(0))) << "the run-out lock-out was cleared";

    // The end of a lock-out does not reset the failure count, so this sixth failure is again at or
    // over the limit of 5. Asking for 3590 seconds ahead leaves ten seconds of slack.
    ASSERT_EQ(stats.authFailed(client, 5, hour), rvOK);
    EXPECT_TRUE(stats.isLockedOut(client, nowPlusSeconds(3590))) << "one more failure locks out again";
}

TEST_F(ServerStatsTest, LimitOfZeroNeverLocksOut)
{
    open(client);
    for (int i = 0; i < 100; ++i)
        stats.authFailed(client, 0, sXPTimeSpanSeconds(3600));
    EXPECT_FALSE(stats.isLockedOut(client, nowPlusSeconds(0)));
    // The failure count is read from the copy that a further connection gets, since the record
    // itself is not reachable from outside.
    EXPECT_EQ(open(client)->authFailures, 100) << "the failures are still counted";
}

TEST(ServerStats, ExportDividesBytesAndClampsAt32Bits)
{
    struct Case {
        std::int64_t bytes;
        int kilobytes;
    };
    // Kilobytes are whole ones, rounded down: 1023 / 1024 gives 0. The last case divides 2^50 by
    // 2^10 and is held at the largest 32-bit value.
    const Case cases[] = {
        {1023, 0},
        {2048, 2},
        {-5000, 0},                              // a negative count adds nothing
        {std::int64_t(1) << 50, 2147483647},     // 2^40 KB does not fit in 32 bits
    };
    for (const auto& c : cases) {
        // A new object per case, because the byte totals add up over calls. No connection is
        // opened: bytes count server-wide without a record.
        sHTTPServerStats stats;
        stats.connectionClosed(client, c.bytes, c.bytes);
        const auto counters = exported(stats);
        EXPECT_EQ(counters.at("kbstatsBytesSent"), c.kilobytes) << c.bytes;
        EXPECT_EQ(counters.at("kbstatsBytesReceived"), c.kilobytes) << c.bytes;
    }
}

TEST_F(ServerStatsTest, ExportOverwritesItsOwnNamesOnly)
{
    int count = 0;
    stats.requestStarted(client, "/", count);
    std::map<std::string, int> counters{{"numRequests", 99}, {"numHits", 7}};
    EXPECT_EQ(stats.exportCounters(counters), rvOK);
    // Seven names of its own plus the caller's numHits make 8; numRequests was already there and
    // is replaced, not added to.
    EXPECT_EQ(counters.size(), 8u);
    EXPECT_EQ(counters.at("numRequests"), 1);
    EXPECT_EQ(counters.at("numHits"), 7);
}

TEST_F(ServerStatsTest, ResetForgetsClientsAndActiveCounts)
{
    open(client);
    int count = 0;
    stats.requestStarted(client, "/", count);
    EXPECT_EQ(stats.reset(), rvOK);
    EXPECT_FALSE(hasRecord(stats, client));
    // A reset drops what describes the present, the records and active counts, but keeps the
    // running totals of connections and requests.
    const auto counters = exported(stats);
    EXPECT_EQ(counters.at("numActiveConnections"), 0);
    EXPECT_EQ(counters.at("numActiveRequests"), 0);
    EXPECT_EQ(counters.at("numConnections"), 1);
    EXPECT_EQ(counters.at("numRequests"), 1);
}

TEST_F(ServerStatsTest, GuardFinishesARequestWhoseHandlerThrows)
{
    open(client);
    {
        sHTTPRequestStatsGuard request(stats, client, "/ok.html");
        EXPECT_EQ(request.started(), rvOK);
        EXPECT_EQ(request.count(), 1);
        request.finish(120, false);
        request.finish(120, true);  // only the first counts
    }
    // The guard is destroyed while the exception unwinds, before the catch, and finishes the
    // request as a problem. With the ignored second finish above, that makes exactly one problem
    // request in the end.
    try {
        sHTTPRequestStatsGuard request(stats, client, "/fails.html");
        EXPECT_EQ(stats.activeRequestsFor(client, "/fails.html"), 1);
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stats.activeRequestsFor(client, "/fails.html"), 0);
    const auto counters = exported(stats);
    EXPECT_EQ(counters.at("numRequests"), 2);
    EXPECT_EQ(counters.at("numActiveRequests"), 0);
    EXPECT_EQ(counters.at("numProblemRequests"), 1);
}

TEST_F(ServerStatsTest, CountsHoldWhileManyConnectionsOfOneClientRunAtOnce)
{
    constexpr int connectionCount = 8;
    constexpr int requestsEach = 2000;
    // Atomic because the threads raise it at the same time; it is checked after the joins, when
    // they have ended.
    std::atomic<int> overLimit{0};
    std::vector<std::thread> connections;
    for (int c = 0; c < connectionCount; ++c) {
        // The thread number is captured by value, since the loop changes it while threads run. The
        // rest is captured by reference and outlives them thanks to the joins below.
        connections.emplace_back([&, c] {
            open(client);
            for (int i = 0; i < requestsEach; ++i) {
                // Half count their path, as a site with a per-path limit does.
                sHTTPRequestStatsGuard request(stats, client, c % 2 == 0 ? "/same.html" : "");
                if (request.count() > connectionCount)
                    ++overLimit;
                // Mixes lock-out queries in among the updates, so that both kinds of access to the
                // record overlap.
                if (i % 100 == 0)
                    stats.isLockedOut(client, nowPlusSeconds(0));
                request.finish(10, i % 10 == 0);
            }
            stats.connectionClosed(client, 100, 10);
        });
    }
    for (auto& connection : connections)
        connection.join();
    EXPECT_EQ(overLimit, 0) << "a path never counts more running requests than there are connections";
    EXPECT_EQ(stats.activeRequestsFor(client, "/same.html"), 0);
    const auto counters = exported(stats);
    EXPECT_EQ(counters.at("numConnections"), connectionCount);
    EXPECT_EQ(counters.at("numActiveConnections"), 0);
    EXPECT_EQ(counters.at("numRequests"), connectionCount * requestsEach);
    EXPECT_EQ(counters.at("numActiveRequests"), 0);
    // In each thread every tenth request is a problem: 200 of 2000, so 1600 of the 16000.
    EXPECT_EQ(counters.at("numProblemRequests"), connectionCount * requestsEach / 10);
    EXPECT_EQ(open(client)->activeConnections, 1) << "every close was counted on the record";
}

TEST(ServerStats, SingletonLivesUntilDestroyed)
{
    sHTTPServerStats* stats = sHTTPServerStats::instance();
    EXPECT_EQ(sHTTPServerStats::instance(), stats);
    std::unique_ptr<sHTTPClientStats> record;
    stats->connectionOpened(1, client, record);
    // The pointer taken above is dangling from here on; the next instance() call creates a new
    // object, in which the client is unknown and so counts as locked out.
    sHTTPServerStats::destroyInstance();
    EXPECT_TRUE(sHTTPServerStats::instance()->isLockedOut(client, nowPlusSeconds(0))) << "a new pass starts empty";
    // Leaves no singleton behind for other tests in the same process.
    sHTTPServerStats::destroyInstance();
}

}  // namespace
