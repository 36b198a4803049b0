#pragma once

#include "foundation/system_log.h"
#include "tests/foundation/temp_folder.h"

#include <fstream>
#include <sstream>
#include <string>

// Sends the process's system log, at every level, to a file of its own for as
// long as it lives; then the log has no output again and its old level.
class SystemLogCapture {
public:
    SystemLogCapture() : log_(*sXPSystemLog::instance()), level_(log_.getLevel())
    {
        log_.setLevel(logDebug);
        log_.setFileName("system.log");
        log_.open(folder_.text());
    }
    ~SystemLogCapture()
    {
        log_.open("");
        log_.setLevel(level_);
    }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    std::string text() const
    {
        std::ifstream in(folder_ / "system.log", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    TempFolder folder_;
    sXPSystemLog& log_;
    int32_t level_;
};
