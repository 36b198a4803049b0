#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// What the tests look at in a process's /proc/<pid>/stat line.
struct ProcessStat {
    char state = 0;
    long group = 0;
    // User and system time used so far.
    double cpuSeconds = 0;
};

// False when there is no such process.
inline bool readProcessStat(long pid, ProcessStat& out)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name in parentheses may hold blanks; the fields after it start with
    // the state (field 3): parent 4, group 5, utime 14 and stime 15.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    long parent = 0;
    if (!(fields >> out.state >> parent >> out.group))
        return false;
    std::string field;
    long long ticks = 0;
    for (int number = 6; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::stoll(field);
    }
    out.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return true;
}

// Gone, or a zombie only waiting to be reaped by whoever adopted it.
inline bool processEnded(long pid)
{
    ProcessStat stat;
    return !readProcessStat(pid, stat) || stat.state == 'Z';
}
