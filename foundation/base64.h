#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/result_codes.h"

#include <string>

// Base64 text (standard alphabet, '=' padding, no line breaks) to bytes and back.
// The codec keeps its last input and output; every encode or decode starts afresh.
class sXPBase64Codec {
public:
    sXPBase64Codec() = default;
    sXPBase64Codec(const sXPBase64Codec&) = delete;
    sXPBase64Codec& operator=(const sXPBase64Codec&) = delete;

    const std::string& text() const { return encoded; }
    sXPByteBuffer& data() { return bytes; }
    const sXPByteBuffer& data() const { return bytes; }

    void clear();
    // 1, or 14 for an input without bytes.
    ereturnvalue encode(const sXPByteBuffer& input);
    // 1; 14 for an empty text; 26 for a bad length or character (the groups
    // decoded before a bad character stay in the buffer).
    ereturnvalue decode(const std::string& input);

private:
    std::string encoded;
    sXPByteBuffer bytes;
};
