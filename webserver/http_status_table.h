#pragma once

#include <array>
#include <string_view>

// The status index: a position in the status table. A response stores the
// index, not the number. httpStatusError is the status of a cleared response.
enum ehttpstatus {
    httpStatusUnknown = 0,
    httpStatusContinue,
    httpStatusSwitchingProtocols,
    httpStatusOK,
    httpStatusCreated,
    httpStatusAccepted,
    httpStatusNonAuthoritative,
    httpStatusNoContent,
    httpStatusResetContent,
    httpStatusPartialContent,
    httpStatusMultipleChoices,
    httpStatusMovedPermanently,
    httpStatusFound,
    httpStatusSeeOther,
    httpStatusNotModified,
    httpStatusUseProxy,
    httpStatusUnused,
    httpStatusTemporaryRedirect,
    httpStatusBadRequest,
    httpStatusUnauthorized,
    httpStatusPaymentRequired,
    httpStatusForbidden,
    httpStatusNotFound,
    httpStatusMethodNotAllowed,
    httpStatusNotAcceptable,
    httpStatusProxyAuthRequired,
    httpStatusRequestTimeout,
    httpStatusConflict,
    httpStatusGone,
    httpStatusLengthRequired,
    httpStatusPreconditionFailed,
    httpStatusEntityTooLarge,
    httpStatusUriTooLong,
    httpStatusUnsupportedMediaType,
    httpStatusRangeNotSatisfiable,
    httpStatusExpectationFailed,
    httpStatusInternalServerError,
    httpStatusNotImplemented,
    httpStatusBadGateway,
    httpStatusServiceUnavailable,
    httpStatusGatewayTimeout,
    httpStatusVersionNotSupported,
    httpStatusError,
};

constexpr int httpStatusCount = 43;

struct sHTTPStatusEntry {
    int code;
    std::string_view codeText;  // the code as "%d" writes it
    std::string_view reason;
};

// Indices 1 to 41: the codes of RFC 2616 with the reason phrases of its
// section 10 headings.
inline constexpr std::array<sHTTPStatusEntry, httpStatusCount> httpStatusTable{{
    {0, "0", "Unknown"},
    {100, "100", "Continue"},
    {101, "101", "Switching Protocols"},
    {200, "200", "OK"},
    {201, "201", "Created"},
    {202, "202", "Accepted"},
    {203, "203", "Non-Authoritative Information"},
    {204, "204", "No Content"},
    {205, "205", "Reset Content"},
    {206, "206", "Partial Content"},
    {300, "300", "Multiple Choices"},
    {301, "301", "Moved Permanently"},
    {302, "302", "Found"},
    {303, "303", "See Other"},
    {304, "304", "Not Modified"},
    {305, "305", "Use Proxy"},
    {306, "306", "(Unused)"},
    {307, "307", "Temporary Redirect"},
    {400, "400", "Bad Request"},
    {401, "401", "Unauthorized"},
    {402, "402", "Payment Required"},
    {403, "403", "Forbidden"},
    {404, "404", "Not Found"},
    {405, "405", "Method Not Allowed"},
    {406, "406", "Not Acceptable"},
    {407, "407", "Proxy Authentication Required"},
    {408, "408", "Request Timeout"},
    {409, "409", "Conflict"},
    {410, "410", "Gone"},
    {411, "411", "Length Required"},
    {412, "412", "Precondition Failed"},
    {413, "413", "Request Entity Too Large"},
    {414, "414", "Request-URI Too Long"},
    {415, "415", "Unsupported Media Type"},
    {416, "416", "Requested Range Not Satisfiable"},
    {417, "417", "Expectation Failed"},
    {500, "500", "Internal Server Error"},
    {501, "501", "Not Implemented"},
    {502, "502", "Bad Gateway"},
    {503, "503", "Service Unavailable"},
    {504, "504", "Gateway Timeout"},
    {505, "505", "HTTP Version Not Supported"},
    {0, "0", "ERROR"},
}};

// Indices outside the table read as index 0.
int statusCode(ehttpstatus status);
std::string_view statusCodeText(ehttpstatus status);
std::string_view statusReason(ehttpstatus status);
// The index 0 to 41 whose code is code; 0 when none (also for the code 0).
ehttpstatus statusIndexOfCode(int code);
// 100, 101, 204, 205 and 304.
bool statusHasNoBody(ehttpstatus status);
// False for 200 to 206 and 301 to 307, true for every other index.
bool statusIsError(ehttpstatus status);
