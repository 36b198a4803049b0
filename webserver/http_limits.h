#pragma once

#include <cstdint>

// Bounds on what one client can make a message hold. Passing any of them gives
// rvLimitExceeded, which the dispatch answers with 400 and a close.
constexpr int32_t httpMaxHeadBytes = 64 * 1024;  // start line and headers, also a trailer
constexpr int32_t httpMaxHeaderLines = 200;      // continuation lines included
constexpr int32_t httpDefaultMaxBodyBytes = 64 * 1024 * 1024;  // when no receive limit is set
