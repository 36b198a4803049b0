#pragma once

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class sXPAppendFile;

enum eloglevel {
    logEmergency = 0,
    logAlert = 1,
    logCritical = 2,
    logError = 3,
    logWarning = 4,
    logNotice = 5,
    logInfo = 6,
    logDebug = 7,
};

// The process-wide log of the server's own events: one text line per event whose
// level passes the threshold, appended to a file or printed on standard output.
// Its lock serialises every write through it (appendLine included), so lines
// never interleave. The request logs' files (keptFile) each keep their own
// lines whole.
class sXPSystemLog : public sXPCriticalSection {
public:
    // The process-wide log, made on the first call, with no output.
    static sXPSystemLog* instance();
    static void destroyInstance();

    sXPSystemLog();
    ~sXPSystemLog() override;

    ereturnvalue setFileName(const std::string& name);
    // Empty: no output; exactly "console": standard output; anything else is the
    // directory of the log file. rvError when that file cannot be opened.
    ereturnvalue open(const std::string& target);
    // The file name in the log's directory: rvEmpty when there is no target or no name.
    ereturnvalue pathFor(const std::string& name, sXPFilePath& path);

    // The level of "EMERG" .. "DEBUG" (any case); 0 for any other name.
    static int32_t levelFromName(std::string_view name);
    void setLevelName(std::string_view name);
    void setLevel(int32_t level);
    int32_t getLevel() const;
    bool isEnabled(int32_t level) const;
    void setUseGMT(bool flag);
    // Returns once a write in progress on another thread has finished, and
    // every line appended to a kept file before is written.
    ereturnvalue sync();

    // Writes "[time] text {TAG} <detail>" and CR LF when the level is enabled.
    // Control bytes of text and detail are written escaped, so no text can make
    // a line of its own. rvError when the line could not be written, else rvOK.
    ereturnvalue log(int32_t level, std::string_view text, std::string_view detail = {});
    // While on, every enabled line of level ERROR or more severe is also
    // written to standard error as "text: detail" (escaped alike), with or
    // without a target: a console start that fails shows its cause there.
    void setErrorEcho(bool on);
    // Appends text unchanged to the file at path. rvEmpty when there is nothing
    // to write (empty text or path, level not enabled); rvNotFound for a missing
    // file while onlyIfExists; rvError when the file cannot be opened or written.
    ereturnvalue appendLine(const sXPFilePath& path, int32_t level, std::string_view text,
                            bool onlyIfExists);
    // The file at path, kept open for lines appended from many threads (the
    // request logs); made on first use, one per path. Opening a new target
    // closes the kept files (they open again on their next line), and sync
    // writes out what they gather.
    std::shared_ptr<sXPAppendFile> keptFile(const std::string& path);

private:
    void formatLine(std::string& line, int32_t level, std::string_view text,
                    std::string_view detail) const;
    static ereturnvalue appendToFile(const std::string& path, std::string_view bytes);
    static void echoToStandardError(std::string_view text, std::string_view detail);
    void closeKeptFiles();

    // Guarded by the lock.
    std::string target;
    std::string path;
    std::string fileName = "unspecified.log";
    // Read by every logging thread without the lock.
    std::atomic<bool> fileOutput{false};
    std::atomic<bool> consoleOutput{false};
    std::atomic<int32_t> threshold{255};
    std::atomic<bool> useGmt{true};
    std::atomic<bool> errorEcho{false};
    // Guards the map; each file guards itself.
    std::mutex keptLock;
    std::map<std::string, std::shared_ptr<sXPAppendFile>, std::less<>> keptFiles;
};
