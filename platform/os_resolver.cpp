/*
 * Looks up names and addresses through the C library, copying its results into plain strings and
 * numbers, and converts IPv4 addresses to and from text. Callers reach the resolver in use through
 * current(), which reads one atomic pointer, so a replacement can be set while other threads fetch
 * it.
 */
#include "platform/os_resolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::atomic<sOSResolver*> replacement {nullptr};

}  // namespace

bool sOSResolver::lookupName(const std::string& name, sOSHostRecord& out)
{
    out = {};
    // The resolver would stop at a NUL and answer for a shorter name.
    if (name.find('\0') != std::string::npos)
        return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    if (found->ai_canonname)
        out.name = found->ai_canonname;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        out.addresses.push_back(sa->sin_addr.s_addr);
    }
    freeaddrinfo(found);
    // True needs at least one address; out.name may be filled even when this is false.
    return !out.addresses.empty();
}

bool sOSResolver::lookupAddress(std::uint32_t ip, std::string& name)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back as
    // the name.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return false;
    name = host;
    return true;
}

sOSResolver& sOSResolver::current()
{
    static sOSResolver systemResolver;
    // The replacement is not owned: it has to outlive each use of the reference returned here.
    sOSResolver* resolver = replacement.load();
    return resolver ? *resolver : systemResolver;
}

void sOSResolver::setCurrent(sOSResolver* resolver)
{
    replacement.store(resolver);
}

std::uint32_t sOSResolver::parseAddress(const std::string& text)
{
    return inet_addr(text.c_str());
}

std::string sOSResolver::formatAddress(std::uint32_t ip)
{
    // By hand: the C library's conversion goes through printf, and every
    // accepted client needs two of them. The bytes lie in network order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ip);
    std::string text;
    text.reserve(INET_ADDRSTRLEN);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        const unsigned value = bytes[i];
        // Leading zeros are left out: 105 gives '1', then 105 / 10 % 10 = 0, then '5', while 7
        // gives just '7'.
        if (value >= 100)
            text += static_cast<char>('0' + value / 100);
        if (value >= 10)
            text += static_cast<char>('0' + value / 10 % 10);
        text += static_cast<char>('0' + value % 10);
    }
    return text;
}
