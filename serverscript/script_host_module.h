#pragma once

#include <memory>
#include <string>

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/file_path.h"
#include "foundation/server_module.h"
#include "foundation/time_span.h"

class sScriptSchedulerThread;

// The server component that runs scripts: one script job per web request, on
// the caller's thread, and the background worker with the autoexec script.
// It also keeps the process-wide script variables and the compiler in step
// with the server's passes.
class sScriptHostModule : public sXPServerModule {
public:
    sScriptHostModule();
    ~sScriptHostModule() override;

    void setDefaults() override {}
    ereturnvalue setDirectories() override;
    ereturnvalue check() override { return rvOK; }
    ereturnvalue applySettings(sXPConfigFile& config, std::string& errorText) override;
    ereturnvalue start() override;
    ereturnvalue checkRunning() override;
    ereturnvalue runStep() override { return isStopped() ? rvEmpty : rvOK; }
    ereturnvalue prepareStop() override;
    ereturnvalue shutdown() override;

    // Runs one script page to its end: 1 with the page composed, 15 with a
    // page of compile errors, 20 for no script, 19 while paused or stopped,
    // else the failing step's code. The folder, the extra text and the time
    // limit are not used: a script page has no time limit.
    ereturnvalue runScriptRequest(const std::string& scriptPath, const std::string& scriptFolder,
                                  const sXPEnvironment& environment, const std::string& extraText,
                                  const sXPByteBuffer& requestBody, sXPByteBuffer& output,
                                  sXPTimeSpanMillis timeLimit);
    // The same with an environment the caller has no more use for: the job
    // takes it over instead of a copy.
    ereturnvalue runScriptRequest(const std::string& scriptPath, const std::string& scriptFolder,
                                  sXPEnvironment&& environment, const std::string& extraText,
                                  const sXPByteBuffer& requestBody, sXPByteBuffer& output,
                                  sXPTimeSpanMillis timeLimit);
    void runAutoexec();

    // Whether the start makes a shared text block of its own; the server
    // switches it off, and it has no other effect.
    void setSharedTextBlockEnabled(bool enabled) { sharedTextBlockEnabled = enabled; }
    bool isSharedTextBlockEnabled() const { return sharedTextBlockEnabled; }

    sXPFilePath documentRoot;
    sXPFilePath cgiBinPath;
    std::unique_ptr<sScriptSchedulerThread> schedulerThread;
    std::string autoexecScript;

private:
    bool sharedTextBlockEnabled = true;
};
