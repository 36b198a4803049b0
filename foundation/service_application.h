#pragma once

#include <string>
#include <vector>

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"

class sXPConfigFile;
class sXPServerModule;

// The shape of a long-running program: an ordered list of modules and the
// directories they share, driven through a fixed life cycle (lay out the
// directories, load the configuration, start, run until told to stop, shut
// down). Every step is fanned out to the modules in the order they were added,
// shutdown in reverse. One pass is start, then (only when it gave 1) run and
// shutdown; a program may repeat passes.
class sXPServiceApplication {
public:
    sXPServiceApplication();
    virtual ~sXPServiceApplication();
    sXPServiceApplication(const sXPServiceApplication&) = delete;
    sXPServiceApplication& operator=(const sXPServiceApplication&) = delete;

    virtual void readServerRoot();
    virtual ereturnvalue openSystemLog();
    virtual void pause();
    virtual void stop();
    virtual void resume();
    virtual ereturnvalue layoutDirectories();
    virtual ereturnvalue layoutModuleDirectories();
    virtual ereturnvalue checkModules();
    virtual ereturnvalue applyModuleSettings(sXPConfigFile& config, std::string& errorText);
    virtual ereturnvalue startModules();
    virtual ereturnvalue checkModulesRunning();
    virtual ereturnvalue runModuleSteps();
    virtual ereturnvalue prepareStopModules();
    virtual ereturnvalue shutdownModules();
    virtual ereturnvalue loadConfig() = 0;
    virtual ereturnvalue startServer() = 0;
    virtual ereturnvalue prepareStop();
    virtual ereturnvalue stopServer() = 0;
    virtual ereturnvalue runLoop() = 0;
    virtual std::string configFileName() = 0;

    // The application owns the module from then on; the order of the calls is the fan-out order.
    void addModule(sXPServerModule* module);
    void deleteModules();

    // Entry points for other threads; each gives 1.
    ereturnvalue requestStop();
    ereturnvalue requestPause();
    ereturnvalue requestResume();
    bool isPaused();
    bool isStopped();

    // With cutToDirectory a program file's path becomes its folder (a root stays as it is).
    void setProgramPath(const std::string& text, bool cutToDirectory);
    void setConfigPath(const std::string& text);

    // Opens a pass: stop and pause requests from here on belong to it. Until
    // run() they are only recorded, since the modules are still starting; run()
    // resets the modules' flags and then hands the recorded requests on.
    void clearRequests();
    ereturnvalue start();
    ereturnvalue run();
    ereturnvalue shutdown();

    // Read-only views for the program and its tests.
    const sXPFilePath& getServerRoot() const { return serverRoot; }
    const sXPFilePath& getConfDir() const { return confDir; }
    const sXPFilePath& getLogsDir() const { return logsDir; }
    const sXPFilePath& getProgramDir() const { return programDir; }
    const sXPFilePath& getConfigFile() const { return configFile; }

protected:
    sXPCriticalSection lock;
    sXPFilePath programPath;
    sXPFilePath configFile;
    sXPFilePath currentDir;
    sXPFilePath serverRoot;
    sXPFilePath confDir;
    sXPFilePath logsDir;
    sXPFilePath programDir;
    std::vector<sXPServerModule*> modules;
    bool paused = false;
    bool stopped = true;
    bool starting = false;

private:
    template <typename Step>
    ereturnvalue fanOut(Step step);
};
