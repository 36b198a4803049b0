#pragma once

#include <string>
#include <string_view>

// Socket errors are reported with the WinSock error numbers and names, so the
// system's log lines read the same on every platform. The kernel's errno values
// are translated here.
struct sOSSocketErrors {
    // The WinSock number of an errno value; 0 for 0. An errno with no WinSock
    // counterpart is returned unchanged (it lies below every WinSock number).
    static int fromErrno(int err);
    // The errno of a WinSock number; 0 for a number with no errno counterpart.
    static int toErrno(int wsaError);
    // The WinSock constant's name without its "WSA" prefix ("ECONNRESET"), or an
    // empty view for a number the table does not hold.
    static std::string_view name(int wsaError);
    // The system's own words for a WinSock number ("Address already in use"),
    // for a person to read; empty for 0 and for a number the system has no
    // words for.
    static std::string message(int wsaError);

    // The WinSock number of the last failed socket call on the calling thread.
    static int lastError();
    static void setLastError(int wsaError);
    // Records errno (translated) as the calling thread's last socket error.
    static void setLastErrorFromErrno();
};

// WinSock numbers the layers above test for.
enum : int {
    wsaEINTR = 10004,
    wsaEBADF = 10009,
    wsaEINVAL = 10022,
    wsaEMFILE = 10024,
    wsaEWOULDBLOCK = 10035,
    wsaENOTSOCK = 10038,
    wsaENOBUFS = 10055,
    wsaENOTCONN = 10057,
    wsaETIMEDOUT = 10060,
    wsaEPROCLIM = 10067,
    wsaVERNOTSUPPORTED = 10092,
};
