#pragma once

#include <string>

// The calling thread's last error of a platform call, in the manner of the
// system's last-error code: a system error number (errno), or one of the
// service manager's codes below, which keep the numbers the service manager
// has always given.
enum eOSServiceError : int {
    osErrorInvalidServiceControl = 1052,
    osErrorServiceRequestTimeout = 1053,
    osErrorServiceAlreadyRunning = 1056,
    osErrorServiceDoesNotExist = 1060,
    osErrorServiceCannotAcceptControl = 1061,
    osErrorServiceNotActive = 1062,
    osErrorFailedServiceControllerConnect = 1063,
    osErrorInvalidServiceName = 1123,
    osErrorServiceExists = 1073,
};

int osLastError();
void osSetLastError(int code);
// The message for a code; empty when there is none (0 included).
std::string osErrorMessage(int code);
