/*
 * Translates between errno values and WinSock error numbers by linear search of two constant
 * tables, and keeps one last error per thread. A failing call's errno passes through the
 * translation before it is stored, so readers of the stored value get WinSock numbering. Going
 * back to words, a number is turned into an errno again and the system is asked for its text.
 */
#include "platform/os_socket_errors.h"

#include <cerrno>

#include "platform/os_last_error.h"

namespace {

struct sSocketErrorName {
    int wsaError;
    int err;  // 0: no errno maps onto this number
    std::string_view name;
};

constexpr sSocketErrorName socketErrorNames[] = {
    {10004, EINTR, "EINTR"},
    {10009, EBADF, "EBADF"},
    {10013, EACCES, "EACCES"},
    {10014, EFAULT, "EFAULT"},
    {10022, EINVAL, "EINVAL"},
    {10024, EMFILE, "EMFILE"},
    {10035, EWOULDBLOCK, "EWOULDBLOCK"},
    {10036, EINPROGRESS, "EINPROGRESS"},
    {10037, EALREADY, "EALREADY"},
    {10038, ENOTSOCK, "ENOTSOCK"},
    {10039, EDESTADDRREQ, "EDESTADDRREQ"},
    {10040, EMSGSIZE, "EMSGSIZE"},
    {10041, EPROTOTYPE, "EPROTOTYPE"},
    {10042, ENOPROTOOPT, "ENOPROTOOPT"},
    {10043, EPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {10044, ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT"},
    {10045, EOPNOTSUPP, "EOPNOTSUPP"},
    {10046, EPFNOSUPPORT, "EPFNOSUPPORT"},
    {10047, EAFNOSUPPORT, "EAFNOSUPPORT"},
    {10048, EADDRINUSE, "EADDRINUSE"},
    {10049, EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {10050, ENETDOWN, "ENETDOWN"},
    {10051, ENETUNREACH, "ENETUNREACH"},
    {10052, ENETRESET, "ENETRESET"},
    {10053, ECONNABORTED, "ECONNABORTED"},
    {10054, ECONNRESET, "ECONNRESET"},
    {10055, ENOBUFS, "ENOBUFS"},
    {10056, EISCONN, "EISCONN"},
    {10057, ENOTCONN, "ENOTCONN"},
    {10058, ESHUTDOWN, "ESHUTDOWN"},
    {10059, ETOOMANYREFS, "ETOOMANYREFS"},
    {10060, ETIMEDOUT, "ETIMEDOUT"},
    {10061, ECONNREFUSED, "ECONNREFUSED"},
    {10062, ELOOP, "ELOOP"},
    {10063, ENAMETOOLONG, "ENAMETOOLONG"},
    {10064, EHOSTDOWN, "EHOSTDOWN"},
    {10065, EHOSTUNREACH, "EHOSTUNREACH"},
    {10066, ENOTEMPTY, "ENOTEMPTY"},
    {10067, 0, "EPROCLIM"},
    {10068, EUSERS, "EUSERS"},
    {10069, EDQUOT, "EDQUOT"},
    {10070, ESTALE, "ESTALE"},
    {10071, EREMOTE, "EREMOTE"},
    {10091, 0, "SYSNOTREADY"},
    {10092, 0, "VERNOTSUPPORTED"},
    {10093, 0, "NOTINITIALISED"},
    {10101, 0, "EDISCON"},
};

// errno values that WinSock reports under another name.
struct sErrnoAlias {
    int err;
    int wsaError;
};

// Searched only by fromErrno, so these mappings go one way: ENFILE becomes 10024, which toErrno
// turns into EMFILE.
constexpr sErrnoAlias errnoAliases[] = {
    {EAGAIN, 10035},   // the same value as EWOULDBLOCK on Linux, kept for clarity
    {ENFILE, 10024},   // the system's table is full: WinSock knows only EMFILE
    {ENOMEM, 10055},   // kernel memory for the socket: ENOBUFS
    {EPIPE, 10054},    // writing to a connection the peer has closed
};

// Starts at 0 in each thread and keeps its value until that thread sets another; reading does not
// clear it.
thread_local int lastSocketError = 0;

}  // namespace

int sOSSocketErrors::fromErrno(int err)
{
    // Must come before the search: the rows with err 0 would match, and "no error" would become
    // 10067.
    if (err == 0)
        return 0;
    for (const auto& entry : socketErrorNames)
        if (entry.err == err)
            return entry.wsaError;
    for (const auto& alias : errnoAliases)
        if (alias.err == err)
            return alias.wsaError;
    return err;
}

int sOSSocketErrors::toErrno(int wsaError)
{
    for (const auto& entry : socketErrorNames)
        if (entry.wsaError == wsaError)
            return entry.err;
    return 0;
}

// The view points at a string literal, so it stays valid after the call.
std::string_view sOSSocketErrors::name(int wsaError)
{
    for (const auto& entry : socketErrorNames)
        if (entry.wsaError == wsaError)
            return entry.name;
    return {};
}

std::string sOSSocketErrors::message(int wsaError)
{
    // A 0 here has two meanings, which the name lookup tells apart: 10067 is in the table without
    // an errno and gives an empty text, while 5 is not in it and is looked up as errno 5.
    int err = toErrno(wsaError);
    // An errno with no WinSock counterpart is carried unchanged.
    if (err == 0 && wsaError > 0 && name(wsaError).empty())
        err = wsaError;
    return err == 0 ? std::string() : osErrorMessage(err);
}

int sOSSocketErrors::lastError()
{
    return lastSocketError;
}

void sOSSocketErrors::setLastError(int wsaError)
{
    lastSocketError = wsaError;
}

// Call it straight after the failure, before another call can overwrite errno.
void sOSSocketErrors::setLastErrorFromErrno()
{
    lastSocketError = fromErrno(errno);
}
