#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one forward look-up found: the official name, its aliases and its IPv4
// addresses (network byte order), each in the resolver's order.
struct sOSHostRecord {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses;
};

// The name resolver (IPv4 only), through the thread-safe getaddrinfo and
// getnameinfo. Look-ups block and may take seconds. A test may put a fake in
// place of the system's resolver.
class sOSResolver {
public:
    virtual ~sOSResolver() = default;

    // False when the name has no IPv4 address, or holds a NUL (never looked up).
    virtual bool lookupName(const std::string& name, sOSHostRecord& out);
    // The name of an address (network byte order); false when it has none.
    virtual bool lookupAddress(std::uint32_t ip, std::string& name);

    static sOSResolver& current();
    // Puts a replacement in use; null puts the system's back.
    static void setCurrent(sOSResolver* replacement);

    // The dotted-text conversions of the classic interface: parseAddress takes
    // the forms inet_addr takes ("a.b.c.d", hex and octal parts, fewer parts)
    // and gives 255.255.255.255 for anything else; formatAddress gives "a.b.c.d".
    static std::uint32_t parseAddress(const std::string& text);
    static std::string formatAddress(std::uint32_t ip);
};
