#pragma once

#include <cstdint>
#include <string>

#include "foundation/critical_section.h"
#include "foundation/result_codes.h"

// The process-wide holder of the socket layer's start-up. The application
// creates it when it is constructed, starts the layer through it at every start
// of the server (only the first start does anything) and ends it once, when the
// application goes.
class sXPWinsock {
public:
    // Created on the first call, which comes before any other thread exists, so
    // no lock; null when memory runs out.
    static sXPWinsock* instance();
    static void destroyInstance();

    virtual ~sXPWinsock() = default;
    sXPWinsock(const sXPWinsock&) = delete;
    sXPWinsock& operator=(const sXPWinsock&) = delete;

    // One start with the requested version: 1 when exactly that version is in
    // use, 9 when another one is (the start is undone), 8 or 6 when it fails.
    ereturnvalue startup(std::uint8_t major, std::uint8_t minor);
    // Starts the layer as version 2.2, else exactly 2.0; 1 at once when started.
    ereturnvalue init();
    // Ends the layer; 27 when it was not started.
    ereturnvalue cleanup();

    bool isStarted() const { return started; }
    const std::string& getDescription() const { return description; }
    std::uint8_t getVersionMajor() const { return versionMajor; }
    std::uint8_t getVersionMinor() const { return versionMinor; }
    std::uint8_t getHighestMajor() const { return highestMajor; }
    std::uint8_t getHighestMinor() const { return highestMinor; }

private:
    sXPWinsock() = default;

    sXPCriticalSection lock;
    bool started = false;
    std::string description;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t highestMajor = 0;
    std::uint8_t highestMinor = 0;
};

// Appends "Socket error: " and the name of a WinSock error without its WSA
// prefix ("ECONNRESET"), or "Unknown" for a number that has no name.
void socketErrorText(int error, std::string& text);
