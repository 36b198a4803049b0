#pragma once

#include <cstdint>

#include "foundation/result_codes.h"

// Fits a request's byte range to a file of size bytes. start and end are the
// request's numbers, -1 where one was not given. A range that runs past the
// end is served up to the last byte, a suffix longer than the file is the
// whole file; only a start at or past the end (or an end before the start, or
// an empty suffix) cannot be served.
//   rvOK          no range: the whole file, first and last -1
//   rvIncomplete  first and last: the bytes to send, last < size
//   rvInvalidInput the range cannot be served (416)
ereturnvalue fitByteRange(bool hasRange, std::int64_t start, std::int64_t end, std::uint64_t size,
                          std::int64_t& first, std::int64_t& last);
