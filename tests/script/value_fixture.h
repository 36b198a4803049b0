/*
 * Builds a script value of one type in a single expression, by calling the matching setter on a
 * fresh value, so that test tables can hold values inline.
 */
#pragma once

#include "script/script_value.h"

#include <cstdint>
#include <string_view>

// Values made in one line, for tables of cases.
inline sScriptValue intValue(std::int32_t n) {
    sScriptValue v;
    v.setInt(n);
    return v;
}

inline sScriptValue textValue(std::string_view text) {
    sScriptValue v;
    v.setText(text);
    return v;
}

inline sScriptValue floatValue(double x) {
    sScriptValue v;
    v.setFloat(x);
    return v;
}

inline sScriptValue flagsValue(std::uint32_t flags) {
    sScriptValue v;
    v.setFlags(flags);
    return v;
}
