/*
 * Maps a header name in any letter case to its table id by linear search, or to hdrUnknown.
 */
#include "webserver/http_header_table.h"

#include "foundation/string_utils.h"

ehttpheader headerIdOfName(std::string_view name) {
    for (int id = 1; id < httpHeaderCount; ++id)
        if (httpHeaderNames[id].size() == name.size() &&
            strCompareNoCase(httpHeaderNames[id], name) == 0)
            return static_cast<ehttpheader>(id);
    return hdrUnknown;
}
