#pragma once

#include "foundation/date_time.h"
#include "foundation/file_path.h"

#include <cstdint>
#include <string>
#include <string_view>

// One entry of a directory listing. Directories come before files; entries of
// one kind are ordered by name, byte by byte, a shorter name first.
struct sXPDirEntry {
    std::string name;
    std::uint32_t size = 0;      // clamped at 0xFFFFFFFF
    sXPDateTime modified;        // last write time, GMT
    unsigned char isDirectory = 0;
    std::uint64_t size64 = 0;    // the whole size

    bool isDotEntry() const { return name == "." || name == ".."; }
    bool operator<(const sXPDirEntry& other) const
    {
        if (isDirectory != other.isDirectory)
            return isDirectory > other.isDirectory;
        return name < other.name;
    }
};

// Matches a name against a wildcard pattern: '*' any run, '?' any one byte,
// bytes compared exactly. As the listing has always done, "*.*" matches every
// name, "x.*" also matches "x", and a pattern ending in '.' matches names
// without one ("*." lists names with no dot).
bool wildcardMatch(std::string_view pattern, std::string_view name);
