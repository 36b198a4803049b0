#pragma once

#include <cstdint>

// How long a connection may take, and hold, before the server takes it back.
// A client that has sent no whole request head this long after its accept is
// closed without an answer, whatever it sent.
constexpr std::int64_t connectionHeadTimeoutMillis = 60 * 1000;
// After an answer that closes the connection, what the client still sends is
// read and dropped until it closes, until it has been quiet this long, or
// until the whole wait has lasted its limit; only then is the socket closed.
constexpr std::int64_t lingerQuietMillis = 2 * 1000;
constexpr std::int64_t lingerTotalMillis = 5 * 1000;
// Request bodies held in memory by all connections together.
constexpr std::int64_t bodyMemoryLimitBytes = 256LL * 1024 * 1024;
