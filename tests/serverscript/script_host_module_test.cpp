/*
 * Takes a script host through its life: settings, directories, the start of the scheduler thread
 * with an optional autoexec job, page requests and shutdown. The scheduler is a shared instance,
 * so the tests watch the worker's jobs through sScriptScheduler::instance() while they control the
 * thread through the host. What the worker does is polled with a time limit, because it happens on
 * another thread. Page requests are called directly and need no started worker, only cleared stop
 * flags.
 */
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/config_file.h"
#include "serverscript/scheduler.h"
#include "serverscript/scheduler_thread.h"
#include "serverscript/script_host_module.h"
#include "tests/serverscript/script_file_fixture.h"

namespace {

class ScriptHostModuleTest : public ScriptFileTest {
protected:
    // Each call overwrites host.conf and loads it into a fresh config object, so a pass sees only
    // the lines given to it. A failed ASSERT returns from this helper only, not from the calling
    // test.
    void configure(sScriptHostModule& host, const std::string& lines)
    {
        sXPConfigFile config;
        std::string errors;
        ASSERT_EQ(config.load(write("host.conf", lines), errors), rvOK) << errors;
        EXPECT_EQ(host.applySettings(config, errors), rvOK);
    }

    // Waits for the scheduler to have no job left, up to a few seconds.
    static bool jobsEnd()
    {
        // At most 500 rounds of 10 ms, about 5 seconds. The count is read once more after the
        // loop, so a job that ends during the last pause still counts as ended.
        for (int i = 0; i < 500 && sScriptScheduler::instance()->jobCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sScriptScheduler::instance()->jobCount() == 0;
    }
};

TEST_F(ScriptHostModuleTest, DirectoriesAreMadeAbsoluteBelowTheServerRoot)
{
    struct Case {
        const char* configured;
        const char* documentRoot;
    };
    // An empty setting falls back to htdocs below the server root, a relative one is joined to the
    // root with backslashes turned into slashes, and an absolute one stays as it is.
    const Case cases[] = {
        {"", "/srv/lwws/htdocs"},
        {"pages", "/srv/lwws/pages"},
        {"pages\\inner", "/srv/lwws/pages/inner"},
        {"/var/www", "/var/www"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        sScriptHostModule host;
        host.serverRoot = "/srv/lwws";
        host.documentRoot = c.configured;
        EXPECT_EQ(host.setDirectories(), rvOK);
        EXPECT_EQ(host.documentRoot.text(), c.documentRoot);
        EXPECT_EQ(host.cgiBinPath.text(), "/srv/lwws/cgi-bin");
    }
    // With no server root there is nothing to join to: the call still succeeds and the document
    // root stays empty.
    sScriptHostModule unrooted;
    EXPECT_EQ(unrooted.setDirectories(), rvOK);
    EXPECT_EQ(unrooted.documentRoot.text(), "");
    EXPECT_TRUE(unrooted.isSharedTextBlockEnabled());
    unrooted.setSharedTextBlockEnabled(false);
    EXPECT_FALSE(unrooted.isSharedTextBlockEnabled());
}

TEST_F(ScriptHostModuleTest, AutoexecNeedsADocumentRootAtTheTimeOfTheSettings)
{
    sScriptHostModule host;
    host.serverRoot = folder.string();
    // The document root is still empty during this pass, so the script name is not taken over.
    // setDirectories fills the root afterwards, which lets the second pass succeed.
    configure(host, "AutoexecScript auto.wlw\n");
    EXPECT_EQ(host.autoexecScript, "");
    host.setDirectories();
    // The next pass sees the document root of the one before.
    configure(host, "AutoexecScript auto.wlw\nCgiBinPath bin\n");
    EXPECT_EQ(host.autoexecScript, "auto.wlw");
    host.setDirectories();
    EXPECT_EQ(host.cgiBinPath.text(), folder.string() + "/bin");
    // Missing keys leave the fields alone.
    configure(host, "LogLevel INFO\n");
    EXPECT_EQ(host.autoexecScript, "auto.wlw");
}

TEST_F(ScriptHostModuleTest, StartRunsTheAutoexecJobAndShutdownEndsTheWorker)
{
    sScriptHostModule host;
    host.serverRoot = folder.string();
    host.documentRoot = folder.string();
    // Joined below the document root even when written as an absolute name.
    host.autoexecScript = "/auto.wlw";
    // The loop is finite, so the job ends by itself and jobsEnd can see the scheduler run empty.
    write("auto.wlw", "<?lwl $i = 0; while ($i < 20000) { $i++; } ?>");
    ASSERT_EQ(host.start(), rvOK);
    std::string path;
    EXPECT_EQ(sScriptScheduler::instance()->getAutoexecScript(path), rvOK);
    EXPECT_EQ(path, folder.string() + "/auto.wlw");
    EXPECT_EQ(host.checkRunning(), rvOK);
    EXPECT_TRUE(jobsEnd());
    // prepareStop only asks the worker to end, so the thread is polled until checkRunning turns to
    // rvError. Its result must be read before shutdown, which sets schedulerThread to null.
    EXPECT_EQ(host.prepareStop(), rvOK);
    for (int i = 0; i < 500 && host.checkRunning() == rvOK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.checkRunning(), rvError);
    EXPECT_EQ(host.schedulerThread->getResult(), rvTerminationRequest);
    EXPECT_EQ(host.shutdown(), rvOK);
    EXPECT_EQ(host.schedulerThread, nullptr);
}

TEST_F(ScriptHostModuleTest, ShutdownStopsAJobThatNeverEnds)
{
    sScriptHostModule host;
    host.documentRoot = folder.string();
    host.autoexecScript = "forever.wlw";
    write("forever.wlw", "<?lwl while (1) { $i = 1; } ?>");
    ASSERT_EQ(host.start(), rvOK);
    // The worker lists the job some time after start returns. Without this wait, shutdown could
    // come first and no running script would be stopped.
    for (int i = 0; i < 500 && sScriptScheduler::instance()->jobCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sScriptScheduler::instance()->jobCount(), 1);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(host.shutdown(), rvOK);
    // The bound is generous on purpose: the script loops forever, so returning at all shows that
    // shutdown does not wait for its end.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(ScriptHostModuleTest, MissingAutoexecStartsWithoutAJob)
{
    sScriptHostModule host;
    host.documentRoot = folder.string();
    host.autoexecScript = "absent.wlw";
    ASSERT_EQ(host.start(), rvOK);
    std::string path;
    // A missing script file does not fail the start; the scheduler just has no autoexec path to
    // give.
    EXPECT_EQ(sScriptScheduler::instance()->getAutoexecScript(path), rvEmpty);
    EXPECT_EQ(sScriptScheduler::instance()->jobCount(), 0);
    EXPECT_EQ(host.shutdown(), rvOK);
}

TEST_F(ScriptHostModuleTest, RequestsRunUnlessPausedOrStopped)
{
    sScriptHostModule host;
    const std::string page = write("req.wlw", "<?lwl echo(\"req\"); ?>");
    sXPEnvironment environment;
    sXPByteBuffer body;
    sXPByteBuffer output;
    const sXPTimeSpanMillis noLimit(0);
    // Stopped until the run loop begins.
    EXPECT_EQ(host.runScriptRequest(page, "", environment, "", body, output, noLimit), rvAbandon);
    // Clears the stopped state a new host begins in, after which runStep and requests are
    // accepted.
    host.resetFlags();
    EXPECT_EQ(host.runStep(), rvOK);
    EXPECT_EQ(host.runScriptRequest(page, "", environment, "", body, output, noLimit), rvOK);
    EXPECT_EQ(std::string(output.view()), "Content-type: text/html\n\nreq");
    EXPECT_EQ(host.runScriptRequest("", "", environment, "", body, output, noLimit), rvError);
    // With GATEWAY_INTERFACE the path comes from PATH_TRANSLATED.
    environment.set("GATEWAY_INTERFACE", "CGI/1.1");
    environment.set("PATH_TRANSLATED", page);
    // Emptied so that the comparison sees the output of this request alone.
    output.clear();
    EXPECT_EQ(host.runScriptRequest("/ignored.wlw", "", environment, "", body, output, noLimit), rvOK);
    EXPECT_EQ(std::string(output.view()), "Content-type: text/html\n\nreq");
    environment.set("PATH_TRANSLATED", (folder / "none.wlw").string());
    output.clear();
    // The page passed in exists, so rvNotFound shows that the environment's path wins over the
    // argument.
    EXPECT_EQ(host.runScriptRequest(page, "", environment, "", body, output, noLimit), rvNotFound);
    EXPECT_EQ(output.size(), 0);
    host.pause();
    EXPECT_EQ(host.runScriptRequest(page, "", environment, "", body, output, noLimit), rvAbandon);
    host.stop();
    // After stop a step answers rvEmpty instead of rvOK.
    EXPECT_EQ(host.runStep(), rvEmpty);
}

}  // namespace
