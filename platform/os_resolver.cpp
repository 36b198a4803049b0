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
    return !out.addresses.empty();
}

bool sOSResolver::lookupAddress(std::uint32_t ip, std::string& name)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return false;
    name = host;
    return true;
}

sOSResolver& sOSResolver::current()
{
    static sOSResolver systemResolver;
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
    in_addr address {};
    address.s_addr = ip;
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address, text, sizeof text))
        return {};
    return text;
}
