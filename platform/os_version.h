#pragma once

#include <cstdint>

// The operating system's version in the shape the server records it. The
// platform id is that of the family with services (2), since the service
// manager stand-in gives this platform that family's service mode.
struct sOSVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;
};

constexpr std::uint32_t osPlatformWithServices = 2;

// From a kernel release text such as "6.1.0-13-amd64".
void osVersionFromRelease(const char* release, sOSVersion& version);

// False when the system does not tell its version.
bool osReadVersion(sOSVersion& version);
