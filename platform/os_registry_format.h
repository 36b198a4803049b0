#pragma once

#include "platform/os_registry.h"

#include <string>
#include <string_view>
#include <vector>

// The text of one key file (see sOSRegistry).

struct sOSRegistryEntry {
    std::string name;
    sOSRegistryValue value;
};

// The key file's path below the registry root, "a/b/c.key"; empty for a key
// path without components.
std::string osRegistryKeyFile(std::string_view keyPath);

std::string osRegistryRender(const std::vector<sOSRegistryEntry>& entries);
// False for text that is not a key file, a duplicate name included.
bool osRegistryParse(std::string_view text, std::vector<sOSRegistryEntry>& entries);

// The entry whose name equals name without regard to case, or null.
sOSRegistryEntry* osRegistryFind(std::vector<sOSRegistryEntry>& entries, std::string_view name);
