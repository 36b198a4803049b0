#pragma once

#include <span>
#include <string_view>

// The built-in type lines in load order: a type name, white space, then its
// extensions separated by white space.
std::span<const std::string_view> mimeDefaultTypeLines();

// The server's own script type: source (wlw) and compiled (clw) scripts, run by
// the built-in script host rather than by a program.
inline constexpr std::string_view mimeScriptTypeLine = "x-httpd-lunaweir wlw clw";
inline constexpr std::string_view mimeScriptTypeName = "x-httpd-lunaweir";
inline constexpr std::string_view mimeInternalScriptAction = "wlwinternalscript";
