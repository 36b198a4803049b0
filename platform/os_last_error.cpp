/*
 * Keeps one error code per thread and turns codes into text. The code is stored apart from errno,
 * so it changes only through osSetLastError. Messages come from the service table first and from
 * the system's errno texts otherwise.
 */
#include "platform/os_last_error.h"

#include <cstring>
#include <string_view>

namespace {

// Each thread starts at 0, and a code set on one thread is not seen on another.
thread_local int lastError = 0;

struct ServiceMessage {
    int code;
    std::string_view text;
};

constexpr ServiceMessage kServiceMessages[] = {
    {osErrorInvalidServiceControl, "The requested control is not valid for this service."},
    {osErrorServiceRequestTimeout, "The service did not respond to the start or control request in a timely fashion."},
    {osErrorServiceAlreadyRunning, "An instance of the service is already running."},
    {osErrorServiceDoesNotExist, "The specified service does not exist as an installed service."},
    {osErrorServiceCannotAcceptControl, "The service cannot accept control messages at this time."},
    {osErrorServiceNotActive, "The service has not been started."},
    {osErrorFailedServiceControllerConnect, "The service process could not connect to the service controller."},
    {osErrorInvalidServiceName, "The service name is invalid."},
    {osErrorServiceExists, "The specified service already exists."},
};

}  // namespace

int osLastError()
{
    return lastError;
}

void osSetLastError(int code)
{
    lastError = code;
}

std::string osErrorMessage(int code)
{
    // Zero means no error; strerror_r would give a text for it.
    if (code == 0) {
        return {};
    }
    // These codes are no errno values, so strerror_r would not know their texts.
    for (const ServiceMessage& m : kServiceMessages) {
        if (m.code == code) {
            return std::string(m.text);
        }
    }
    char buffer[256];
    // The GNU strerror_r gives a pointer that may or may not be buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? text : "";
}
