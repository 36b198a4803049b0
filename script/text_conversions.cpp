/*
 * Converts script text between its plain, backslash-escaped and HTML forms, and turns arbitrary
 * text into identifiers. The conversions that take two steps finish the first into a temporary
 * string and run the second on that, so the caller's destination receives only the final form.
 * Both identifier functions rest on one rule, fitsIdentifier; the check reads it from a table
 * computed while compiling.
 */
#include "script/text_conversions.h"

#include <array>

#include "script/html_tables.h"
#include "script/script_text.h"

namespace {

constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A letter or "_"; after the first byte also a digit.
constexpr bool fitsIdentifier(char c, bool first) { return isLetter(c) || c == '_' || (!first && isDigit(c)); }

// The bytes an identifier may hold after its first.
constexpr std::array<bool, 256> kIdentifierBytes = [] {
    std::array<bool, 256> bytes{};
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        bytes[static_cast<std::size_t>(c)] = fitsIdentifier(static_cast<char>(c), false);
    return bytes;
}();

}  // namespace

void strEscape(std::string& destination, std::string_view source) {
    for (char c : textUntilNul(source)) {
        switch (c) {
        case '\t': destination += "\\t"; break;
        case '\n': destination += "\\n"; break;
        case '\f': destination += "\\f"; break;
        case '\r': destination += "\\r"; break;
        case '"': destination += "\\\""; break;
        case '\\': destination += "\\\\"; break;
        default: destination += c; break;
        }
    }
}

void strUnescape(std::string_view source, std::string& destination) {
    source = textUntilNul(source);
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        // Testing for the last byte here keeps the read of the following byte inside the source.
        if (c != '\\' || i + 1 == source.size()) {
            destination += c;  // a lone backslash at the end stays
            continue;
        }
        // The byte after the backslash is consumed together with it, so two backslashes and an n
        // give one backslash and an n, not a backslash and a line feed.
        char next = source[++i];
        switch (next) {
        case 'n': destination += '\n'; break;
        case 'r': destination += '\r'; break;
        case 't': destination += '\t'; break;
        default: destination += next; break;  // \" \$ \\ and any other byte give the byte
        }
    }
}

void strEscapeToHtml(std::string& destination, std::string_view source) {
    std::string text;
    // Unescaping comes first so that \n arrives as a real LF and can become a <BR>.
    strUnescape(source, text);
    strTextToHtml(destination, text);
}

void strHtmlToEscape(std::string& destination, std::string_view source) {
    std::string text;
    strHtmlToText(source, text);
    strEscape(destination, text);
}

void strTextToHtml(std::string& destination, std::string_view source) {
    const sScriptHtmlTables& tables = sScriptHtmlTables::instance();
    for (char c : textUntilNul(source)) {
        // The cast keeps bytes above 127 from becoming negative where char is signed.
        std::string_view entity = tables.asciiName(static_cast<unsigned char>(c));
        if (!entity.empty()) {
            destination += '&';
            destination += entity;
            destination += ';';
            continue;
        }
        switch (c) {
        case '\t': destination += "&nbsp;"; break;
        case '\n': destination += "<BR>\n"; break;
        case '\f': destination += "<P>\n"; break;
        // Dropping the CR lets a CR LF pair give a single <BR>.
        case '\r': break;
        default: destination += c; break;
        }
    }
}

void strHtmlToText(std::string_view source, std::string& destination) { destination += textUntilNul(source); }

bool isIdentifierText(std::string_view text) {
    // The first byte needs its own test because the table also admits digits: "a9" passes and "9a"
    // does not. The test for empty text must come before text[0] is read.
    if (text.empty() || !fitsIdentifier(text[0], true))
        return false;
    // Environment names pass through here for every request: one test per byte.
    for (char c : text) {
        // A NUL has no true entry in the table, so text that contains one is not an identifier.
        if (!kIdentifierBytes[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

void makeIdentifier(std::string& destination, std::string_view source) {
    source = textUntilNul(source);
    if (source.empty()) {
        destination += '_';
        return;
    }
    // Sized once and written in place: environment names pass through here
    // for every request.
    const std::size_t start = destination.size();
    destination.append(source);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Each byte is judged by its place in the source, not in the destination: "9-a" becomes
        // "__a", with the length unchanged.
        if (!fitsIdentifier(source[i], i == 0))
            destination[start + i] = '_';
    }
}
