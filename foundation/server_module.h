#pragma once

#include <atomic>
#include <string>

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"

class sXPConfigFile;

// One independently configured component of a long-running program. The
// application drives every module through the same life cycle and fans each
// step out to them in the order they were added.
class sXPServerModule {
public:
    sXPServerModule() = default;
    virtual ~sXPServerModule() = default;
    sXPServerModule(const sXPServerModule&) = delete;
    sXPServerModule& operator=(const sXPServerModule&) = delete;

    // Unless stopped, paused := true; gives stopped when stopped, else the previous paused.
    virtual bool pause();
    // stopped := true; gives the previous stopped.
    virtual bool stop();
    // Unless stopped, paused := false; gives stopped when stopped, else the previous paused.
    virtual bool resume();
    virtual void resetFlags();

    virtual void setDefaults() = 0;
    // Makes the module's configured paths absolute against serverRoot (and the others).
    virtual ereturnvalue setDirectories() = 0;
    virtual ereturnvalue check() = 0;
    // Reads the module's keys; on failure appends a message to errorText.
    virtual ereturnvalue applySettings(sXPConfigFile& config, std::string& errorText) = 0;
    virtual ereturnvalue start() = 0;
    // 1 while the module still works.
    virtual ereturnvalue checkRunning() = 0;
    virtual ereturnvalue runStep() = 0;
    virtual ereturnvalue prepareStop();
    virtual ereturnvalue shutdown() = 0;

    void lock() { lock_.enter(); }
    void unlock() { lock_.leave(); }
    // Plain reads: a module's request handling tests them without a lock.
    bool isPaused() const { return paused; }
    bool isStopped() const { return stopped; }

    // The application's directories, copied in before every setDirectories.
    sXPFilePath serverRoot;
    sXPFilePath confDir;
    sXPFilePath logsDir;
    sXPFilePath programDir;

protected:
    // Atomic because request threads read them while the pass thread writes.
    std::atomic<bool> paused{false};
    std::atomic<bool> stopped{true};

private:
    sXPCriticalSection lock_;
};
