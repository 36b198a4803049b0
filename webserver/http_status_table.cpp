/*
 * Looks up statuses by their table index. The getters share one bounds-checked lookup, the reverse
 * search scans the codes, and the error test compares indices, so the enum and the table must keep
 * the same order.
 */
#include "webserver/http_status_table.h"

namespace {

const sHTTPStatusEntry& entryOf(ehttpstatus status) {
    const auto i = static_cast<size_t>(status);
    // A negative status becomes a huge size_t, so this one test covers both ends.
    return httpStatusTable[i < httpStatusTable.size() ? i : 0];
}

bool within(ehttpstatus status, ehttpstatus first, ehttpstatus last) {
    return status >= first && status <= last;
}

}  // namespace

int statusCode(ehttpstatus status) { return entryOf(status).code; }

std::string_view statusCodeText(ehttpstatus status) { return entryOf(status).codeText; }

std::string_view statusReason(ehttpstatus status) { return entryOf(status).reason; }

ehttpstatus statusIndexOfCode(int code) {
    if (code == 0) return httpStatusUnknown;
    // The scan leaves out the code 0 entries at both ends of the table; 404 is found at index 22.
    for (int i = httpStatusContinue; i <= httpStatusVersionNotSupported; ++i)
        if (httpStatusTable[i].code == code) return static_cast<ehttpstatus>(i);
    return httpStatusUnknown;
}

bool statusHasNoBody(ehttpstatus status) {
    switch (status) {
    case httpStatusContinue:
    case httpStatusSwitchingProtocols:
    case httpStatusNoContent:
    case httpStatusResetContent:
    case httpStatusNotModified:
        return true;
    default:
        return false;
    }
}

bool statusIsError(ehttpstatus status) {
    // 300, at index 10, lies between the ranges 3 to 9 and 11 to 17 and so counts as an error.
    return !within(status, httpStatusOK, httpStatusPartialContent) &&
           !within(status, httpStatusMovedPermanently, httpStatusTemporaryRedirect);
}
