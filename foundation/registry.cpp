/*
 * Reads and writes single registry values, converting between raw bytes and text or numbers. Both
 * readers go through readLimited and clear their output first, so a failed read leaves no old
 * value behind.
 */
#include "foundation/registry.h"

#include "platform/os_registry.h"

namespace {

// Reads the value as a reader with a buffer of regValueLimit bytes would.
bool readLimited(std::string_view keyPath, std::string_view valueName, sOSRegistryValue& value)
{
    // A value of 256 bytes still passes, while one of 257 fails as a whole instead of being cut.
    return sOSRegistry::readValue(keyPath, valueName, value) && value.data.size() <= regValueLimit;
}

}  // namespace

bool regReadString(std::string_view keyPath, std::string* buffer, std::string_view valueName)
{
    if (buffer == nullptr)
        return false;
    buffer->clear();
    sOSRegistryValue value;
    if (!readLimited(keyPath, valueName, value))
        return false;
    if (value.type != regSz && value.type != regExpandSz && value.type != regMultiSz)
        return false;
    *buffer = value.data.substr(0, value.data.find('\0'));
    return true;
}

bool regReadDword(std::string_view keyPath, std::uint32_t& number, std::string_view valueName)
{
    // The bytes 50 1F 00 00 (hexadecimal) give 0x1F50, which is 8016. Each byte is made unsigned
    // first, because a negative char would set all the higher bits.
    number = 0;
    sOSRegistryValue value;
    if (!readLimited(keyPath, valueName, value) || value.type != regDword)
        return false;
    // The first four bytes, least significant first; missing bytes count as 0.
    for (std::size_t i = 0; i < 4 && i < value.data.size(); ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
    return true;
}

bool regWriteDword(std::string_view keyPath, std::uint32_t number, std::string_view valueName)
{
    sOSRegistryValue value;
    value.type = regDword;
    // Stores the lowest byte first, the order in which regReadDword puts the number together
    // again.
    for (int i = 0; i < 4; ++i)
        value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return sOSRegistry::writeValue(keyPath, valueName, value);
}
