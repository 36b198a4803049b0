#pragma once

#include <cstdint>
#include <string_view>

class sXPByteBuffer;

// Appends bytes to a message body that grows piece by piece, doubling its block
// (up to limit) so that a body arriving in many small pieces is not copied over
// and over. Throws rvMemAlloc when memory runs out.
void appendToBody(sXPByteBuffer& body, std::string_view bytes, int64_t limit);
