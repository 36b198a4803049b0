#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Value types, with the numbers the registry gives them.
enum eOSRegistryType : std::uint32_t {
    regSz = 1,        // a string, stored with its terminating NUL
    regExpandSz = 2,  // a string holding %VARIABLES%, not expanded here
    regDword = 4,     // four bytes, the least significant first
    regMultiSz = 7,   // strings, each ended by a NUL, the list by one more
};

struct sOSRegistryValue {
    std::uint32_t type = 0;
    std::string data;  // the value's bytes as stored
};

// The stand-in for HKEY_LOCAL_MACHINE: one file per key below LWWS_REGISTRY_DIR
// (default /var/lib/lwws/registry, read at every call). A key path's components
// are separated by '\' (or '/'); each is lower-cased, so key names compare
// without regard to case, and every byte but a-z, 0-9, '_' and '-' is written
// as %XX. "Software\Lunaweir\LWWS" is the file "software/lunaweir/lwws.key";
// its subkeys live in the folder "software/lunaweir/lwws/".
//
// A key file is text: the line "lwws-registry 1", then one line per value,
// "<type> <name> <data>", type in decimal, name and data with every byte
// outside '!'..'~' and every '%' written as %XX, so any bytes round-trip. An
// empty file is a key without values; a file that does not parse reads as no key.
// Value names compare without regard to case and keep the spelling first written.
//
// Readers hold a shared flock on the key file; writers an exclusive one while
// they write a temporary file and rename it over the key file (a writer that
// finds the file replaced under its lock takes the new one). Files are made
// 0644 and folders 0755, both less the umask, so nothing is world-writable.
class sOSRegistry {
public:
    static std::string rootDirectory();

    static bool keyExists(std::string_view keyPath);
    // Creates the key and every key above it that is missing; true also when it exists.
    static bool createKey(std::string_view keyPath);

    // False when the key or the value is missing or the key cannot be read.
    static bool readValue(std::string_view keyPath, std::string_view name, sOSRegistryValue& value);
    // The key must exist; the value is added or replaced.
    static bool writeValue(std::string_view keyPath, std::string_view name, const sOSRegistryValue& value);
    // False when the key or the value is missing.
    static bool deleteValue(std::string_view keyPath, std::string_view name);
};
