/*
 * Builds two styles of HTML error page and appends them to a buffer that may already hold other
 * bytes. Each page is a list of text views, fixed markup mixed with the status texts, the server
 * text and the port, which appendAll measures and then copies. A page too large for the buffer is
 * reported by a thrown result code, not a return value.
 */
#include "webserver/http_error_page.h"

#include "foundation/byte_buffer.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace {

// The ADDRESS line names the local machine, whatever the site's name.
constexpr std::string_view localUrl = "http://localhost";

// Appends the pieces with one allocation: a page is built for every error answer.
void appendAll(sXPByteBuffer& out, std::initializer_list<std::string_view> pieces) {
    // The sum starts with what out already holds and is kept in size_t, so it can be compared with
    // INT32_MAX before the cast to the int that reserve takes. Both throws come before the first
    // append, so out keeps its content unchanged.
    size_t total = static_cast<size_t>(out.size());
    for (std::string_view piece : pieces) total += piece.size();
    if (total > static_cast<size_t>(out.capacity())) {
        if (total > static_cast<size_t>(INT32_MAX)) throw rvMemAlloc;
        if (out.reserve(static_cast<int>(total)) != rvOK) throw rvMemAlloc;
    }
    for (std::string_view piece : pieces) out.appendString(piece);
}

// Decimal text of an int without a heap allocation. end_ points into the object's own array, so a
// copied object would refer to the array of the original.
class sDecimal {
public:
    explicit sDecimal(int n) : end_(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr) {}
    std::string_view view() const { return {digits_, static_cast<size_t>(end_ - digits_)}; }

private:
    // Room enough for the longest 32-bit value, -2147483648 with 11 characters; no terminator is
    // written.
    char digits_[16];
    char* end_;
};

}  // namespace

void appendShortErrorPage(sXPByteBuffer& out, ehttpstatus status, std::string_view server, int port) {
    const std::string_view code = statusCodeText(status);
    const std::string_view reason = statusReason(status);
    // A named local, because the view in the list must stay valid until appendAll has copied it.
    const sDecimal portText(port);
    appendAll(out, {"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML><HEAD>\n<TITLE>",
                    code, " ", reason,
                    "</TITLE>\n</HEAD><BODY BGCOLOR=\"#EEE8AA\">\n<H1>", reason,
                    "</H1>\n<HR>\n<ADDRESS>", server, " Server at ", localUrl, " Port ",
                    portText.view(), "</ADDRESS>\n</BODY></HTML>\n"});
}

void appendLongErrorPage(sXPByteBuffer& out, ehttpstatus status, std::string_view server, int port) {
    const std::string_view code = statusCodeText(status);
    const std::string_view reason = statusReason(status);
    const sDecimal portText(port);
    appendAll(out, {"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n<HTML><HEAD>\r\n<TITLE>",
                    code, " ", reason, "</TITLE>\r\n</HEAD><BODY>\r\n<H1>", reason, "</H1>\r\n",
                    reason, "<P>\r\n<HR>\r\n<ADDRESS>", server, " at ", localUrl, " Port ",
                    portText.view(), "</ADDRESS>\r\n</BODY></HTML>"});
}
