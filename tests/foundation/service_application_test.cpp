/*
 * Drives a service application through directory layout, module calls, start, and pause or stop
 * requests, without a real server behind it. TestApp answers the server hooks with preset codes,
 * and its runLoop returns at once, so one run() is one short pass. RecordingModule objects write
 * their calls into the fixture's journal, which shows which modules were reached and in what
 * order. Log messages are checked by reading system.log back from a temporary folder.
 */
#include "foundation/service_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config_file.h"
#include "foundation/server_module.h"
#include "foundation/system_log.h"
#include "tests/foundation/temp_folder.h"

namespace {

// A module that records every call in a shared journal and answers with the
// codes it was given.
class RecordingModule : public sXPServerModule {
public:
    // The journal is held by reference, so the vector must outlive the module.
    RecordingModule(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
    // Recorded so that a test can see the application delete its modules; no test deletes one
    // itself.
    ~RecordingModule() override { journal.push_back(name + ".delete"); }

    void setDefaults() override { note("setDefaults"); }
    ereturnvalue setDirectories() override { return note("setDirectories", directoriesResult); }
    ereturnvalue check() override { return note("check", checkResult); }
    ereturnvalue applySettings(sXPConfigFile&, std::string& errorText) override
    {
        // Appends instead of assigning, so the text shows which modules were called and in what
        // order, even when an earlier one failed.
        errorText += name;
        return note("applySettings", settingsResult);
    }
    ereturnvalue start() override { return note("start", startResult); }
    ereturnvalue checkRunning() override { return note("checkRunning"); }
    ereturnvalue runStep() override { return note("runStep"); }
    ereturnvalue prepareStop() override { return note("prepareStop"); }
    ereturnvalue shutdown() override { return note("shutdown"); }

    ereturnvalue directoriesResult = rvOK;
    ereturnvalue checkResult = rvOK;
    ereturnvalue settingsResult = rvOK;
    ereturnvalue startResult = rvOK;

private:
    ereturnvalue note(const char* what, ereturnvalue result = rvOK)
    {
        journal.push_back(name + "." + what);
        return result;
    }
    std::string name;
    std::vector<std::string>& journal;
};

class TestApp : public sXPServiceApplication {
public:
    ereturnvalue loadConfig() override { return loadResult; }
    ereturnvalue startServer() override { return startServerResult; }
    ereturnvalue stopServer() override { return rvOK; }
    // Notes the stop flag as it stands when the pass runs, then ends the pass so that run()
    // returns to the test.
    ereturnvalue runLoop() override
    {
        ranWhileStopped = isStopped();
        return rvEmpty;
    }
    std::string configFileName() override { return "lwws.conf"; }
    // Without a stored root, serverRoot keeps the value it had before this call, such as the one
    // derived from the program path.
    void readServerRoot() override
    {
        if (!storedRoot.empty())
            serverRoot = storedRoot;
    }
    void setLogsDir(const std::string& text) { logsDir = text; }

    std::string storedRoot;
    ereturnvalue loadResult = rvOK;
    ereturnvalue startServerResult = rvOK;
    // Starts as true so that EXPECT_FALSE also fails when run() never reaches runLoop.
    bool ranWhileStopped = true;
};

class ServiceApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("LWWS_RUNTIME_DIR", runtime.text().c_str(), 1); }

    // The application takes ownership of the module. The returned pointer is for setting results
    // and reading flags, and is valid only while app lives.
    RecordingModule* addModule(TestApp& app, const std::string& name)
    {
        auto* module = new RecordingModule(name, journal);
        app.addModule(module);
        return module;
    }
    std::string logText()
    {
        std::ifstream in(logs / "system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The log object is shared by the whole process, so each test that reads the log points it at
    // its own folder first.
    void openLog()
    {
        sXPSystemLog::instance()->setFileName("system.log");
        sXPSystemLog::instance()->open(logs.text());
    }

    TempFolder runtime;
    TempFolder logs;
    // Belongs to the fixture, so it outlives the TestApp objects local to a test, whose modules
    // still write to it while being deleted.
    std::vector<std::string> journal;
};

TEST_F(ServiceApplicationTest, LaysOutDirectoriesFromProgramPathAndConfigFile)
{
    const std::string cwd = std::filesystem::current_path().string();
    const std::string cwdParent = std::filesystem::current_path().parent_path().string();
    struct Case {
        std::string programPath;  // a program file's path, cut to its folder
        std::string configPath;
        std::string storedRoot;
        std::string logsDir;
        std::string root, conf, config, logs;
    };
    // The root is the parent of the program's folder: /srv/bin/lwwserv gives /srv/bin, then /srv.
    // An empty or ./ path starts from the current folder instead. A stored root replaces the
    // derived one, and conf and logs follow it. A given config file sets the conf folder to its
    // own, which is empty for a bare my.conf. A relative logs folder goes under the root, an
    // absolute one stays as it is.
    const std::vector<Case> cases = {
        {"/srv/bin/lwwserv", "", "", "", "/srv", "/srv/conf", "/srv/conf/lwws.conf", "/srv/logs"},
        {"", "", "", "", cwdParent, cwdParent + "/conf", cwdParent + "/conf/lwws.conf", cwdParent + "/logs"},
        {"./lwwserv", "", "", "", cwdParent, cwdParent + "/conf", cwdParent + "/conf/lwws.conf", cwdParent + "/logs"},
        {"/srv/bin/lwwserv", "/cfg/my.conf", "", "", "/srv", "/cfg", "/cfg/my.conf", "/srv/logs"},
        {"/srv/bin/lwwserv", "my.conf", "", "", "/srv", "", "my.conf", "/srv/logs"},
        {"/srv/bin/lwwserv", "", "/data/www", "", "/data/www", "/data/www/conf", "/data/www/conf/lwws.conf",
         "/data/www/logs"},
        {"/srv/bin/lwwserv", "", "", "mylogs", "/srv", "/srv/conf", "/srv/conf/lwws.conf", "/srv/mylogs"},
        {"/srv/bin/lwwserv", "", "", "/var/log/lw", "/srv", "/srv/conf", "/srv/conf/lwws.conf", "/var/log/lw"},
    };
    // The parent of / is / again, so the cases that expect the current folder's parent would prove
    // nothing there.
    ASSERT_NE(cwd, "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath + " | " + c.configPath);
        TestApp app;
        app.setProgramPath(c.programPath, true);
        if (!c.configPath.empty())
            app.setConfigPath(c.configPath);
        app.storedRoot = c.storedRoot;
        if (!c.logsDir.empty())
            app.setLogsDir(c.logsDir);
        // The stored root and logs folder must be set by now, because this call combines them into
        // the final paths.
        ASSERT_EQ(app.layoutDirectories(), rvOK);
        ASSERT_EQ(app.layoutModuleDirectories(), rvOK);
        EXPECT_EQ(app.getServerRoot().text(), c.root);
        EXPECT_EQ(app.getConfDir().text(), c.conf);
        EXPECT_EQ(app.getConfigFile().text(), c.config);
        EXPECT_EQ(app.getLogsDir().text(), c.logs);
    }
}

TEST_F(ServiceApplicationTest, ModulesGetTheDirectoriesAndModuleDirectoriesNeedARoot)
{
    TestApp app;
    RecordingModule* a = addModule(app, "A");
    // With no root laid out yet, the call fails before it reaches a module, so the journal stays
    // empty.
    EXPECT_EQ(app.layoutModuleDirectories(), rvNotFound);
    EXPECT_TRUE(journal.empty());
    app.setProgramPath("/srv/bin/lwwserv", true);
    app.layoutDirectories();
    // The module's own failure is passed on, yet it has still been given all four directories.
    a->directoriesResult = rvConfigError;
    EXPECT_EQ(app.layoutModuleDirectories(), rvConfigError);
    EXPECT_EQ(a->serverRoot.text(), "/srv");
    EXPECT_EQ(a->confDir.text(), "/srv/conf");
    EXPECT_EQ(a->logsDir.text(), "/srv/logs");
    EXPECT_EQ(a->programDir.text(), "/srv/bin");
}

TEST_F(ServiceApplicationTest, FanOutsReachEveryModuleAndKeepTheLastFailure)
{
    struct Case {
        ereturnvalue first, second, expected;
    };
    // A later success does not clear an earlier failure, and a later failure replaces it: rvFailed
    // then rvConfigError gives rvConfigError.
    const Case cases[] = {
        {rvOK, rvOK, rvOK},
        {rvFailed, rvOK, rvFailed},
        {rvFailed, rvConfigError, rvConfigError},
        {rvOK, rvConfigError, rvConfigError},
    };
    for (const Case& c : cases) {
        TestApp app;
        RecordingModule* a = addModule(app, "A");
        RecordingModule* b = addModule(app, "B");
        a->checkResult = c.first;
        b->checkResult = c.second;
        a->settingsResult = c.first;
        b->settingsResult = c.second;
        a->startResult = c.first;
        b->startResult = c.second;
        // Drops the delete entries left when the previous case's application was destroyed.
        journal.clear();
        EXPECT_EQ(app.checkModules(), c.expected);
        sXPConfigFile config;
        std::string errorText;
        EXPECT_EQ(app.applyModuleSettings(config, errorText), c.expected);
        EXPECT_EQ(errorText, "AB");
        EXPECT_EQ(app.startModules(), c.expected);
        EXPECT_EQ(app.shutdownModules(), rvOK);
        EXPECT_EQ(app.prepareStop(), rvOK);
        // Shutdown runs in reverse order of adding, B before A; the other calls go in the order of
        // adding.
        const std::vector<std::string> order = {"A.check",       "B.check",      "A.applySettings",
                                                "B.applySettings", "A.start",     "B.start",
                                                "B.shutdown",    "A.shutdown",   "A.prepareStop",
                                                "B.prepareStop"};
        EXPECT_EQ(journal, order);
    }
    EXPECT_EQ(journal.back(), "B.delete");
}

TEST_F(ServiceApplicationTest, CheckModulesFailsWhenTheLogsFolderCannotBeMade)
{
    TempFolder root;
    root.writeFile("blocker", "a file where a folder should be");
    TestApp app;
    addModule(app, "A");
    // blocker is a regular file, so no folder can be made beneath it. The check must fail before
    // it asks a module.
    app.setLogsDir(root / "blocker/logs");
    EXPECT_EQ(app.checkModules(), rvFileError);
    EXPECT_TRUE(journal.empty());
}

TEST_F(ServiceApplicationTest, StartRunsTheStepsInOrderAndStopsAtTheFirstFailure)
{
    openLog();
    {
        TestApp app;
        app.setProgramPath("/srv/bin/lwwserv", true);
        // Each round lets start() get one step further: loading fails, then the server start
        // fails, then both succeed. A failed start leaves the application able to start again, and
        // only the last round may log the start message.
        app.loadResult = rvConfigError;
        EXPECT_EQ(app.start(), rvConfigError);
        app.loadResult = rvOK;
        app.startServerResult = rvFailed;
        EXPECT_EQ(app.start(), rvFailed);
        EXPECT_EQ(logText().find("Service started"), std::string::npos);
        app.startServerResult = rvOK;
        EXPECT_EQ(app.start(), rvOK);
        EXPECT_NE(logText().find("Service started {NOTICE}"), std::string::npos);
    }
}

TEST_F(ServiceApplicationTest, PauseResumeAndStopFollowTheFlags)
{
    openLog();
    TestApp app;
    RecordingModule* a = addModule(app, "A");

    // Before run the application is stopped: nothing happens, nothing is logged.
    app.requestPause();
    app.requestStop();
    EXPECT_FALSE(app.isPaused());
    EXPECT_EQ(logText(), "");

    // Leaves the initial stopped state. The run that follows carries the cleared flags on to the
    // module.
    app.clearRequests();
    app.run();
    EXPECT_FALSE(app.ranWhileStopped);
    EXPECT_FALSE(a->isStopped());

    EXPECT_EQ(app.requestResume(), rvOK);  // not paused: nothing
    EXPECT_EQ(app.requestPause(), rvOK);
    EXPECT_EQ(app.requestPause(), rvOK);  // already paused: nothing
    EXPECT_TRUE(app.isPaused());
    EXPECT_TRUE(a->isPaused());
    app.requestResume();
    EXPECT_FALSE(app.isPaused());
    EXPECT_FALSE(a->isPaused());
    app.requestStop();
    app.requestStop();
    EXPECT_TRUE(app.isStopped());
    EXPECT_TRUE(a->isStopped());
    app.requestPause();  // stopped: nothing
    EXPECT_FALSE(app.isPaused());

    const std::string text = logText();
    // Searches text, the copy of the log taken above, not the file as it stands at the time of the
    // call.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Three pause requests were made since the run, but the second found the application paused
    // and the third found it stopped, so one entry remains.
    EXPECT_EQ(count("Service Paused"), 1u);
    EXPECT_EQ(count("Service Restart"), 1u);

    app.shutdown();
    // The copy predates shutdown(), so 0 here means the stop requests logged no such message. The
    // fresh read below finds the one written by shutdown().
    EXPECT_EQ(count("Service stopped"), 0u);
    EXPECT_NE(logText().find("Service stopped {NOTICE}"), std::string::npos);
}

TEST_F(ServiceApplicationTest, RequestsWhileAPassStartsTakeEffectWhenItRuns)
{
    openLog();
    TestApp app;
    RecordingModule* a = addModule(app, "A");
    app.clearRequests();
    // The modules are still starting: the stop is only recorded, and the
    // modules count as stopped until the pass runs.
    app.requestStop();
    EXPECT_TRUE(app.isStopped());
    EXPECT_TRUE(a->isStopped());
    app.run();
    // run() must not wipe a stop that came in before it, so the pass already sees the application
    // as stopped.
    EXPECT_TRUE(app.ranWhileStopped);
    EXPECT_TRUE(a->isStopped());

    // A pause is held back in the same way: the module stays unpaused until run() hands the
    // request on.
    app.clearRequests();
    app.requestPause();
    EXPECT_FALSE(a->isPaused());
    app.run();
    EXPECT_FALSE(app.ranWhileStopped);
    EXPECT_TRUE(a->isPaused());
}

TEST_F(ServiceApplicationTest, ModuleFlagsFollowTheBaseRules)
{
    TestApp app;
    RecordingModule* m = addModule(app, "M");
    EXPECT_TRUE(m->isStopped());
    EXPECT_TRUE(m->pause());  // stopped: gives stopped, stays unpaused
    EXPECT_FALSE(m->isPaused());
    // Once the stopped flag is cleared, each call returns the state from before it: the first
    // pause gives false, the second true, and resume and stop follow the same pattern.
    m->resetFlags();
    EXPECT_FALSE(m->pause());
    EXPECT_TRUE(m->pause());
    EXPECT_TRUE(m->resume());
    EXPECT_FALSE(m->resume());
    EXPECT_FALSE(m->stop());
    EXPECT_TRUE(m->stop());
}

}  // namespace
