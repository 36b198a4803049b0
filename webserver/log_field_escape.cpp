#include "webserver/log_field_escape.h"

#include "foundation/string_utils.h"

namespace {

bool isControlByte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

void appendEscapedByte(std::string& out, char c)
{
    if (c == '\r') {
        out += "\\r";
    } else if (c == '\n') {
        out += "\\n";
    } else {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += hexDigit(byte >> 4);
        out += hexDigit(byte & 0x0F);
    }
}

bool isW3cBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void appendLogText(std::string& line, std::string_view text)
{
    for (const char c : text) {
        if (isControlByte(static_cast<unsigned char>(c)))
            appendEscapedByte(line, c);
        else
            line += c;
    }
}

void w3cEscape(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (const char c : text) {
        if (isW3cBlank(c))
            out += '+';
        else if (isControlByte(static_cast<unsigned char>(c)))
            appendEscapedByte(out, c);
        else
            out += c;
    }
}

void maskCookieValues(std::string_view cookieHeader, std::string& out)
{
    out.clear();
    // A cookie is the text between two ';', its name what comes before the
    // first '=', blanks and line ends around either not counted; one without
    // a name is left out, as the cookie parser leaves it out.
    std::size_t from = 0;
    while (from < cookieHeader.size()) {
        std::size_t end = cookieHeader.find(';', from);
        if (end == std::string_view::npos)
            end = cookieHeader.size();
        const std::string_view cookie = cookieHeader.substr(from, end - from);
        const std::string_view name = strTrimmedView(cookie.substr(0, cookie.find('=')));
        if (!name.empty()) {
            if (!out.empty())
                out += "; ";
            out += name;
            out += "=-";
        }
        from = end + 1;
    }
}
