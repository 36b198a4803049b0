#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os_file.h"

// Reads up to count bytes starting at offset, without moving the file's
// position, so several readers may share one descriptor. Reads until count
// bytes or the end of the file; returns the bytes read, -1 on error.
long long osReadFileAt(const sOSFile& file, std::uint64_t offset, void* data, std::size_t count);
