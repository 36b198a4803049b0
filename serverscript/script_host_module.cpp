/*
 * Serves script pages and looks after the background worker. applySettings() and setDirectories()
 * settle the paths, start() creates the worker and hands over the autoexec script, and
 * prepareStop() and shutdown() end it. Web requests take another path: runScriptRequest() builds a
 * job of its own on the caller's thread, lets it run to the end and passes its output on. Both
 * overloads meet in the moving one, which turns exceptions into result codes.
 */
#include "serverscript/script_host_module.h"

#include "foundation/config_file.h"
#include "foundation/system_log.h"
#include "script/compiler.h"
#include "script/global_variables.h"
#include "serverscript/scheduler.h"
#include "serverscript/scheduler_thread.h"
#include "serverscript/script_job.h"
#include "serverscript/script_program_store.h"

namespace {

// An empty directory becomes the default below the server root, a relative
// one is taken below it; '\' becomes '/' on this platform.
void makeBelowServerRoot(sXPFilePath& directory, const sXPFilePath& serverRoot, const char* defaultName)
{
    // With a server root of /srv and the default name htdocs, an empty directory becomes
    // /srv/htdocs, pages becomes /srv/pages, and an absolute path stays below its own root.
    directory.toBackslashes();
    if (directory.text().empty()) {
        directory = serverRoot;
        directory.append(sXPFilePath(defaultName));
    } else if (directory.isRelative()) {
        directory.prepend(serverRoot);
    }
}

// The first value of a key, when it is there and not empty.
bool nonEmptySetting(const sXPConfigFile& config, const char* key, std::string& value)
{
    return config.getSetting(key, value) == rvOK && !value.empty();
}

}  // namespace

sScriptHostModule::sScriptHostModule()
{
    sScriptGlobalVariables::instance();
}

sScriptHostModule::~sScriptHostModule()
{
    // The worker goes first, so that no background job is left when the script variables are
    // destroyed.
    schedulerThread.reset();
    sScriptGlobalVariables::destroyInstance();
}

ereturnvalue sScriptHostModule::setDirectories()
{
    if (serverRoot.text().empty())
        return rvOK;
    makeBelowServerRoot(documentRoot, serverRoot, "htdocs");
    makeBelowServerRoot(cgiBinPath, serverRoot, "cgi-bin");
    return rvOK;
}

ereturnvalue sScriptHostModule::applySettings(sXPConfigFile& config, std::string& /*errorText*/)
{
    // A missing or empty setting leaves its member as it was.
    std::string value;
    if (nonEmptySetting(config, "CgiBinPath", value))
        cgiBinPath = value;
    if (nonEmptySetting(config, "DocumentRoot", value))
        documentRoot = value;
    // Read before setDirectories: on the first pass only a configured
    // DocumentRoot lets it count.
    if (nonEmptySetting(config, "AutoexecScript", value) && !documentRoot.text().empty())
        autoexecScript = value;
    return rvOK;
}

void sScriptHostModule::runAutoexec()
{
    if (autoexecScript.empty() || documentRoot.text().empty())
        return;
    sXPFilePath path(documentRoot);
    sXPFilePath name(autoexecScript);
    path.toBackslashes();
    name.toBackslashes();
    // An absolute name is joined below the document root as well.
    path.append(name);
    std::string resolved;
    std::uint32_t size = 0;
    // Anything that does not resolve to pathFile is only logged, and start() goes on.
    if (!path.text().empty() && resolveScriptFile(path.text(), resolved, size) == pathFile)
        sScriptScheduler::instance()->setAutoexecScript(resolved);
    else
        sXPSystemLog::instance()->log(logError, "autoexec file does not exist", path.text());
}

ereturnvalue sScriptHostModule::start()
{
    // The old thread has to go before the new one is made: its destructor destroys the scheduler
    // singleton, which would otherwise take away the one the new thread uses.
    schedulerThread.reset();
    schedulerThread = std::make_unique<sScriptSchedulerThread>();
    // Done before the thread starts, because its startUp() reads the autoexec path just once.
    runAutoexec();
    const ereturnvalue result = schedulerThread->start();
    // waitStarted() has no time-out, so it is called only for a thread that did start.
    if (result == rvOK)
        schedulerThread->waitStarted();
    return result;
}

ereturnvalue sScriptHostModule::checkRunning()
{
    return schedulerThread && schedulerThread->getState() == threadRunning ? rvOK : rvError;
}

ereturnvalue sScriptHostModule::prepareStop()
{
    if (schedulerThread)
        schedulerThread->requestStop();
    return rvOK;
}

ereturnvalue sScriptHostModule::shutdown()
{
    // Deleting the thread stops it and waits for its end; only then do the
    // scheduler and its jobs go.
    schedulerThread.reset();
    sScriptGlobalVariables::instance().clear();
    sScriptCompiler::destroyInstance();
    sScriptProgramStore::instance().clear();
    return rvOK;
}

ereturnvalue sScriptHostModule::runScriptRequest(const std::string& scriptPath, const std::string& scriptFolder,
                                                 const sXPEnvironment& environment, const std::string& extraText,
                                                 const sXPByteBuffer& requestBody, sXPByteBuffer& output,
                                                 sXPTimeSpanMillis timeLimit)
{
    sXPEnvironment copy(environment);
    // std::move picks the overload below; passed as a plain variable, the copy would match this
    // overload again and recurse without end.
    return runScriptRequest(scriptPath, scriptFolder, std::move(copy), extraText, requestBody, output, timeLimit);
}

ereturnvalue sScriptHostModule::runScriptRequest(const std::string& scriptPath, const std::string& /*scriptFolder*/,
                                                 sXPEnvironment&& environment,
                                                 const std::string& /*extraText*/, const sXPByteBuffer& requestBody,
                                                 sXPByteBuffer& output, sXPTimeSpanMillis /*timeLimit*/)
{
    {
        // Held just long enough to read both flags, so that the script runs outside this lock.
        lock();
        const bool refused = isStopped() || isPaused();
        unlock();
        if (refused)
            return rvAbandon;
    }
    try {
        sScriptJob job(sScriptJob::scriptLanguageMode);
        job.setEnvironment(std::move(environment));
        std::string gateway;
        // With GATEWAY_INTERFACE present, load() looks up the script path in PATH_TRANSLATED, so
        // an empty scriptPath is refused only without it.
        if (job.environment.get("GATEWAY_INTERFACE", gateway) == rvOK) {
            job.cgiMode = true;
        } else {
            if (scriptPath.empty())
                return rvError;
            job.scriptPath = scriptPath;
            job.cgiMode = false;
        }
        job.requestBody = requestBody;
        const ereturnvalue result = job.run();
        // Taken over after a failure too, so that the caller gets the error page when the job
        // composed one.
        output.takeOver(job.output);
        return result;
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvError;
    }
}
