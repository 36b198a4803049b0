#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"

// The named texts that every script of the process shares, whatever thread it
// runs on. Names compare byte by byte (case counts). One instance per process,
// made by the script host before any script runs; every operation but instance
// and destroyInstance runs under the instance's lock, which is never held
// while calling out.
class sScriptGlobalVariables : public sXPCriticalSection {
public:
    // The one instance, made on the first call (once, even when threads race).
    static sScriptGlobalVariables& instance();
    // Deletes the instance and its variables; the next instance() makes a new one.
    static void destroyInstance();

    ~sScriptGlobalVariables() override;

    // 14 for an empty name (nothing stored), else 1: the value replaces any earlier one.
    ereturnvalue set(std::string_view name, std::string_view value);
    // 1 with a copy of the value; 14 for an empty name, 20 for an unknown one,
    // both with value emptied.
    ereturnvalue get(std::string_view name, std::string& value);
    void clear();

private:
    sScriptGlobalVariables() = default;

    std::map<std::string, std::string, std::less<>> variables_;
};
