#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct sScriptConfigCall;

// One of the nineteen lwconfig builtins, through which scripts read and edit the
// configuration file in use (sScriptConfigEditor). Every handler checks its count,
// reads its leading arguments as texts, calls the editor and sets the result:
// failures never end the script, they show only in the result.
struct sScriptConfigBuiltin {
    std::string_view name;
    std::int32_t id;
    // Named by the count error, with minCount as the expected count.
    std::string_view label;
    std::int32_t minCount;
    std::int32_t maxCount;
    // The leading arguments read as texts, trimmed of CR, LF, blank and TAB at
    // both ends when trimmed is set.
    std::int32_t textCount;
    bool trimmed;
    void (*handler)(sScriptConfigCall& call);
};

// The family in registration order.
std::span<const sScriptConfigBuiltin> configBuiltinTable();
