/*
 * Turns a result code into its display name by using the code as an index into a table.
 */
#include "foundation/result_codes.h"

#include <array>
#include <string_view>

namespace {

// The position is the code, so the order must follow ereturnvalue: index 23 is "Timed Out", the
// name of rvTimedOut. A new code needs its name at the same place and a larger array size.
constexpr std::array<std::string_view, 40> kResultNames = {
    "unknown",
    "OK",
    "error",
    "Mem Alloc",
    "data Error",
    "file Error",
    "OS Error",
    "OS Exception",
    "OS Resource Limit",
    "OS Does Not Support",
    "OS NetworkError",
    "OS DNS Error",
    "Unable To Establish Connection",
    "Config Error",
    "Empty",
    "Reject",
    "Incomplete",
    "Complete",
    "Failed",
    "Abandon",
    "Not Found",
    "Access Destroyed Resource",
    "Access Allocated Resource",
    "Timed Out",
    "Not Supported",
    "Unknown Format",
    "Invalid Input",
    "Programing",
    "Type Unknown",
    "Termination Request",
    "Closed",
    "Ignore",
    "Redirect",
    "EOF",
    "Unauthorized",
    "Runtime Error",
    "DBMS Error",
    "Wait",
    "Not Modified",
    "Limit Exceeded",
};

}  // namespace

void resultName(std::string& text, int code)
{
    // Tested while still signed, since -1 cast to size_t would become a huge index.
    if (code < 0 || code >= static_cast<int>(kResultNames.size())) {
        text = "XXXX";
        return;
    }
    text = kResultNames[static_cast<size_t>(code)];
}
