/*
 * Converts bytes to Base64 text and back, handling three bytes and four characters at a time as
 * one 24-bit group. Both directions first clear the codec, then keep the input beside the result,
 * so text() and data() describe the same call. Encoding looks characters up in the alphabet;
 * decoding uses a reverse table built from that alphabet at compile time, so the two cannot
 * disagree. Decoding checks length and size before it writes any byte, but characters only as it
 * reaches them.
 */
#include "foundation/base64.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
// Lies outside the valid values 0 to 63 and still fits the table's signed bytes.
constexpr int8_t kInvalid = -1;

// Value of each character; '=' reads as 0 and is counted apart.
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& value : table)
        value = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    table[static_cast<unsigned char>(kPad)] = 0;
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

void sXPBase64Codec::clear()
{
    encoded.clear();
    bytes.clear();
}

ereturnvalue sXPBase64Codec::encode(const sXPByteBuffer& input)
{
    clear();
    if (input.size() <= 0)
        return rvEmpty;
    bytes.assignBuffer(input);
    std::string_view in = input.view();
    // Rounds up to whole groups, which is the exact length of the result: 4 bytes give 6 / 3 * 4 =
    // 8 characters.
    encoded.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended over the rest of the
        // group. The bytes of "Man" make 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        uint32_t group = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 |
                         static_cast<uint8_t>(in[i + 2]);
        encoded += kAlphabet[group >> 18 & 63];
        encoded += kAlphabet[group >> 12 & 63];
        encoded += kAlphabet[group >> 6 & 63];
        encoded += kAlphabet[group & 63];
    }
    size_t left = in.size() - i;
    if (left > 0) {
        // The missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
        uint32_t group = static_cast<uint8_t>(in[i]) << 16;
        if (left == 2)
            group |= static_cast<uint8_t>(in[i + 1]) << 8;
        encoded += kAlphabet[group >> 18 & 63];
        encoded += kAlphabet[group >> 12 & 63];
        encoded += left == 2 ? kAlphabet[group >> 6 & 63] : kPad;
        encoded += kPad;
    }
    return rvOK;
}

ereturnvalue sXPBase64Codec::decode(const std::string& input)
{
    clear();
    encoded = input;
    if (input.empty())
        return rvEmpty;
    if (input.size() % 4 != 0)
        return rvInvalidInput;
    // An upper bound, as padding is counted as data: "TQ==" reserves 3 bytes and yields 1.
    const uint64_t decodedSize = static_cast<uint64_t>(input.size()) / 4 * 3;
    // The buffer counts in 32 bits: a text too long for it is refused, not wrapped.
    if (decodedSize > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return rvInvalidInput;
    // Each group appends at most three bytes, so the appends below stay within this reservation;
    // their results are not looked at.
    if (bytes.reserve(static_cast<int>(decodedSize)) != rvOK)
        return rvMemAlloc;

    // The pad count runs over the whole text: once two '=' have been seen, every
    // later group gives only its first byte.
    int pads = 0;
    for (size_t i = 0; i < input.size(); i += 4) {
        uint32_t group = 0;
        for (size_t j = i; j < i + 4; ++j) {
            char c = input[j];
            int8_t value = kDecode[static_cast<unsigned char>(c)];
            if (value == kInvalid)
                return rvInvalidInput;
            if (c == kPad)
                ++pads;
            // Four 6-bit values fill 24 bits, first character highest. "TWE=" gives 0x4D6100 with
            // one pad, so "M" and "a" are appended and the zero byte is left out.
            group = group << 6 | static_cast<uint32_t>(value);
        }
        bytes.appendChar(static_cast<char>(group >> 16));
        if (pads <= 1)
            bytes.appendChar(static_cast<char>(group >> 8 & 0xFF));
        if (pads == 0)
            bytes.appendChar(static_cast<char>(group & 0xFF));
    }
    return rvOK;
}
