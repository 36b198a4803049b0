#pragma once

#include <array>
#include <string_view>

// The fields of a W3C extended request-log line, in the order they are always
// written: the keyword that LogFormatW3C names them by (any case), the name in
// the "#Fields:" header, and whether the default set has it.
struct sHTTPW3cField {
    std::string_view keyword;
    std::string_view fieldName;
    bool inDefaultSet;
};

inline constexpr std::array<sHTTPW3cField, 20> w3cFieldTable{{
    {"date", "date", true},
    {"time", "time", true},
    {"cip", "c-ip", true},
    {"csusername", "cs-username", true},
    {"ssitename", "s-sitename", false},
    {"scomputername", "s-computername", false},
    {"sip", "s-ip", false},
    {"sport", "s-port", false},
    {"csmethod", "cs-method", true},
    {"csuristem", "cs-uri-stem", true},
    {"csuriquery", "cs-uri-query", true},
    {"scstatus", "sc-status", true},
    {"scbytes", "sc-bytes", true},
    {"csbytes", "cs-bytes", false},
    {"timetaken", "time-taken", true},
    {"csversion", "cs-version", true},
    {"cshost", "cs-host", false},
    {"csuseragent", "cs(User-Agent)", false},
    {"cscookie", "cs(Cookie)", false},
    {"referer", "cs(Referer)", true},
}};

using sHTTPW3cFieldFlags = std::array<bool, w3cFieldTable.size()>;
