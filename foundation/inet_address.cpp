/*
 * Fills an address from a number, a text or a socket address, keeping the numeric and text forms
 * side by side, and tests whether a text looks numeric.
 */
#include "foundation/inet_address.h"

#include "platform/os_resolver.h"

sXPInetAddress::sXPInetAddress(std::uint32_t address)
    : ip(address), text(sOSResolver::formatAddress(address))
{
}

// The text is kept as given even when it cannot be read as an address.
sXPInetAddress::sXPInetAddress(const std::string& address)
    : ip(sOSResolver::parseAddress(address)), text(address)
{
}

sXPInetAddress& sXPInetAddress::operator=(const sXPInetAddress& other)
{
    ip = other.ip;
    text = other.text;
    return *this;
}

ereturnvalue sXPInetAddress::setFromSockaddr(const sOSSocketAddress& address)
{
    ip = address.ip;
    port = address.port;
    text = sOSResolver::formatAddress(address.ip);
    return isValid();
}

void sXPInetAddress::clear()
{
    ip = 0;
    text.clear();
}

bool inetIsNumericAddress(std::string_view text, bool rejectEdgeDots)
{
    if (text.empty())
        return false;
    if (rejectEdgeDots && (text.front() == '.' || text.back() == '.'))
        return false;
    int dots = 0;
    int digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else if (c != 'x' && c != 'X')
            return false;
    }
    return dots == 3 && digits >= 4;
}
