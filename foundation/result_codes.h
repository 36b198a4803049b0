#pragma once

#include <string>

// The one result type of the system: returned by operations and thrown by value
// as the exception of a failing step. 1 is success; 0 is not.
enum ereturnvalue {
    rvUnknown = 0,
    rvOK = 1,
    rvError = 2,
    rvMemAlloc = 3,
    rvDataError = 4,
    rvFileError = 5,
    rvOSError = 6,
    rvOSException = 7,
    rvOSResourceLimit = 8,
    rvOSDoesNotSupport = 9,
    rvOSNetworkError = 10,
    rvOSDNSError = 11,
    rvUnableToEstablishConnection = 12,
    rvConfigError = 13,
    rvEmpty = 14,
    rvReject = 15,
    rvIncomplete = 16,
    rvComplete = 17,
    rvFailed = 18,
    rvAbandon = 19,
    rvNotFound = 20,
    rvAccessDestroyedResource = 21,
    rvAccessAllocatedResource = 22,
    rvTimedOut = 23,
    rvNotSupported = 24,
    rvUnknownFormat = 25,
    rvInvalidInput = 26,
    rvPrograming = 27,
    rvTypeUnknown = 28,
    rvTerminationRequest = 29,
    rvClosed = 30,
    rvIgnore = 31,
    rvRedirect = 32,
    rvEOF = 33,
    rvUnauthorized = 34,
    rvRuntimeError = 35,
    rvDBMSError = 36,
    rvWait = 37,
    rvNotModified = 38,
    rvLimitExceeded = 39,
};

// Sets text to the display name of code, or "XXXX" outside 0..39.
void resultName(std::string& text, int code);
