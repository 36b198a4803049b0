#pragma once

#include <cstdint>
#include <string>

// What a start of the socket layer reports: the version in use, the highest
// version on offer, and a description of the implementation.
struct sOSSocketVersionInfo {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t highestMajor = 0;
    std::uint8_t highestMinor = 0;
    std::string description;
};

// The start and end of the socket layer, in the shape of WinSock's start-up:
// the caller asks for a version and learns the one in use. The system's layer
// offers versions 1.1 to 2.2 and, on start, makes sure that a write to a closed
// connection never raises SIGPIPE. A test may put a fake in its place.
class sOSSocketStartup {
public:
    virtual ~sOSSocketStartup() = default;

    // 0 when the layer is started (info filled), else a WinSock error number.
    virtual int startup(std::uint8_t major, std::uint8_t minor, sOSSocketVersionInfo& info);
    virtual void cleanup();

    // The layer in use: the system's, unless a test replaced it.
    static sOSSocketStartup& current();
    // Puts a replacement in use; null puts the system's back.
    static void setCurrent(sOSSocketStartup* replacement);

    // Opens descriptors 0 to 2 on /dev/null where they are closed, so that no
    // socket or file is ever given one of them. main calls it first thing.
    static void ensureStandardDescriptors();
};
