#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Values of the server's key below HKEY_LOCAL_MACHINE (on this platform the
// registry stand-in of platform/os_registry.h). None of these creates a key.

// The server's own key and the values it keeps there.
constexpr std::string_view lwwsRegistryKey = "Software\\Lunaweir\\LWWS";
constexpr std::string_view regValueServerRoot = "serverRoot";
constexpr std::string_view regValueAdminSitePort = "adminSitePort";
constexpr std::string_view regValueRunAsService = "runAsService";

// The longest value the readers take, a string's terminating NUL included.
constexpr std::size_t regValueLimit = 256;

// buffer := the value's text (up to its first NUL), when the value is a string
// of any kind (plain, expandable, not expanded, or multi-string: its first
// string) and fits the limit. Else false, with buffer empty; false for a null buffer.
bool regReadString(std::string_view keyPath, std::string* buffer, std::string_view valueName);
// number := the value when it is a DWORD; else false with number 0.
bool regReadDword(std::string_view keyPath, std::uint32_t& number, std::string_view valueName);
// Sets the value as a DWORD in an existing key; false when the key is missing.
bool regWriteDword(std::string_view keyPath, std::uint32_t number, std::string_view valueName);
