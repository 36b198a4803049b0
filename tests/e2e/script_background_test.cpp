#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/script_page_fixture.h"

namespace {

class ScriptBackgroundTest : public ScriptPageTest {
protected:
    std::string body(const std::string& path)
    {
        const CurlReply reply = get(path);
        EXPECT_EQ(reply.exitCode, 0) << reply.errorText;
        EXPECT_EQ(reply.status, 200) << path;
        return reply.body;
    }
};

TEST_F(ScriptBackgroundTest, RunFromAPageAnswersAtOnceAndTheJobLogsFollow)
{
    page("start.wlw", "<?lwl echo(run(\"jobs/slow.wlw\")); ?>");
    page("jobs/slow.wlw", "<?lwl sleep(1); ?>");
    ASSERT_TRUE(startScripts());
    const std::string id = body("/start.wlw");
    ASSERT_GT(std::atoi(id.c_str()), 0) << id;
    // The page was sent before the job's end was logged.
    EXPECT_EQ(server.systemLog().find("Script End [" + id + "]"), std::string::npos);
    EXPECT_NE(server.systemLog().find("Script Run [" + id + "] "), std::string::npos);
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Script End [" + id + "] "));
    EXPECT_NE(server.systemLog().find("jobs/slow.wlw Complete"), std::string::npos) << server.systemLog();
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ScriptBackgroundTest, WaitsAreRefusedInAPageAndEscapingPathsStartNothing)
{
    const std::vector<std::string> calls = {"runandwait(\"x.wlw\")", "sleep(0)",           "waitforscript(1)",
                                            "waitforjob(1)",          "waitforbrowser()",   "waitforsemaphore(1)"};
    for (std::size_t i = 0; i < calls.size(); ++i)
        page("wait" + std::to_string(i) + ".wlw", "<?lwl " + calls[i] + "; ?>");
    page("escapes.wlw", "<?lwl echo(run(\"/..%2f..%2f..%2fetc/x.wlw\"), \" \", run(\"..%5C..%5Cx.wlw\"), \" \", "
                        "run(\"sub%00.wlw\"), \" \", run(\"http://127.0.0.1/x.wlw\"), \" \", run(\"nope.wlw\")); ?>");
    ASSERT_TRUE(startScripts());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i]);
        EXPECT_NE(body("/wait" + std::to_string(i) + ".wlw")
                      .find("Invalid call to waitforscript. Wait function called in a stand alone script"),
                  std::string::npos);
    }
    EXPECT_EQ(body("/escapes.wlw"), "-2 -3 -3 -3 -2");
    EXPECT_EQ(server.systemLog().find("Script Run ["), std::string::npos) << "no job was started";
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ScriptBackgroundTest, TwoBackgroundJobsHandACountOver)
{
    page("sem.wlw", "<?lwl echo(run(\"owner.wlw\")); ?>");
    // Each job fails on purpose (a refused semaphore) when its step went wrong.
    page("owner.wlw", "<?lwl $s = createsemaphore(0, 1); run(\"releaser.wlw?sem=\" . $s);"
                      " if (waitforsemaphore($s) != -4) { createsemaphore(0, 0); } ?>");
    page("releaser.wlw", "<?lwl sleep(1); if (releasesemaphore(envvar(\"sem\")) != 1) { createsemaphore(0, 0); } ?>");
    ASSERT_TRUE(startScripts());
    ASSERT_GT(std::atoi(body("/sem.wlw").c_str()), 0);
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Script End [", 2));
    const std::string log = server.systemLog();
    EXPECT_NE(log.find("releaser.wlw Complete"), std::string::npos) << log;
    EXPECT_NE(log.find("owner.wlw Complete"), std::string::npos) << log;
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ScriptBackgroundTest, RestartFromAPageStartsAFreshPass)
{
    page("state.wlw", "<?lwl updateserverstats(); echo(serverstarttime(), \"|\", getserverstat(\"numRequests\")); ?>");
    page("restart.wlw", "<?lwl echo(restartserver()); ?>");
    ASSERT_TRUE(startScripts());
    body("/state.wlw");
    body("/state.wlw");
    const std::string before = body("/state.wlw");
    ASSERT_EQ(before.substr(before.find('|')), "|3");
    // Start times are kept to the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(body("/restart.wlw"), "1");
    ASSERT_TRUE(server.waitForText(kSystemLogFile, "Service started", 2));
    const std::string after = body("/state.wlw");
    EXPECT_EQ(after.substr(after.find('|')), "|1");
    EXPECT_NE(after.substr(0, after.find('|')), before.substr(0, before.find('|')));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ScriptBackgroundTest, StopFromAPageEndsTheServerWithABusyJobRunning)
{
    page("busy.wlw", "<?lwl while (1) sleep(0); ?>");
    page("stop.wlw", "<?lwl echo(run(\"busy.wlw\"), \"|\", stopserver()); ?>");
    ASSERT_TRUE(startScripts());
    const std::string answer = body("/stop.wlw");
    EXPECT_EQ(answer.substr(answer.find('|')), "|1");
    int exitCode = -1;
    ASSERT_TRUE(server.waitExit(std::chrono::seconds(20), exitCode)) << server.diagnostics();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(server.systemLog().find("Service stopped"), std::string::npos);
}

}  // namespace
