#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"
#include "platform/os_socket.h"

// One IPv4 address with its dotted text, and a port when it came from a socket
// address. The socket threads keep the two ends of a connection in two of them.
class sXPInetAddress {
public:
    sXPInetAddress() = default;
    sXPInetAddress(const sXPInetAddress& other) = default;
    // The ip (network byte order) as given, the text made from it.
    explicit sXPInetAddress(std::uint32_t address);
    // The text as given, the ip read from it (255.255.255.255 when it is no address).
    explicit sXPInetAddress(const std::string& address);
    // Copies the ip and the text; the port stays.
    sXPInetAddress& operator=(const sXPInetAddress& other);
    virtual ~sXPInetAddress() = default;

    // ip, port and text from a socket address; then isValid.
    virtual ereturnvalue setFromSockaddr(const sOSSocketAddress& address);
    void clear();
    // 1 when the ip is not 0, else 11.
    ereturnvalue isValid() const { return ip != 0 ? rvOK : rvOSDNSError; }

    std::uint32_t ip = 0;  // network byte order; 0 = none
    std::string text;
    std::uint32_t port = 0;  // host byte order
};

// Whether a text is taken as a numeric IPv4 address rather than a name: only
// digits, dots, 'x' and 'X', exactly three dots and at least four digits.
// With rejectEdgeDots a leading or trailing dot refuses it.
bool inetIsNumericAddress(std::string_view text, bool rejectEdgeDots);
