/*
 * Percent-encodes and decodes form text and URL paths, searches a range of text for a character
 * and removes dot segments from a path. The two encoders share appendEscaped and differ in their
 * table of bytes that stand for themselves; the two decoders share decode and differ in whether
 * '+' means a blank. urlFindChar also serves the dot-segment helpers, which search backwards with
 * it for the start of the previous segment.
 */
#include "foundation/url_escape.h"

#include "foundation/string_utils.h"

#include <array>

namespace {

constexpr bool isHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool isAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isWhite(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Which bytes stand for themselves, one table per escaper.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet makeSet(std::string_view extra) {
    ByteSet set{};
    for (unsigned c = 0; c < 256; ++c) set[c] = isAlnum(static_cast<unsigned char>(c));
    // The index goes through unsigned char because a plain char may be negative.
    for (char c : extra) set[static_cast<unsigned char>(c)] = true;
    return set;
}

// '+' and '%' are missing here, so they are escaped as %2B and %25 and urlDecodeText gives them
// back unchanged.
constexpr ByteSet formValueKeeps = makeSet("*-._");
// '%' is kept, so an existing %20 does not turn into %2520. '?', '#' and ';' are escaped, as they
// would end the path when the URL is parsed again.
constexpr ByteSet pathKeeps = makeSet("@!$%&'()*+,-./:=_");

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += hexDigit(c >> 4);
    out += hexDigit(c & 15);
}

// Decodes in place: w never passes r, since each step writes at most one byte for each one it
// reads. a%20b becomes "a b", with 2 * 16 + 0 = 32 for the blank. Except for a cut escape at the
// end, decoding goes on after a problem, and the result tells of the last one met.
ereturnvalue decode(std::string& text, bool plusAsBlank) {
    ereturnvalue result = rvOK;
    const size_t length = text.size();
    size_t w = 0;
    for (size_t r = 0; r < length; ++r) {
        const unsigned char c = static_cast<unsigned char>(text[r]);
        if (c == '+' && plusAsBlank) {
            text[w++] = ' ';
        } else if (c != '%') {
            text[w++] = static_cast<char>(c);
        } else if (r + 2 >= length) {
            result = rvDataError;  // a cut escape at the end is dropped
            break;
        } else if (isHex(text[r + 1]) && isHex(text[r + 2])) {
            const int value = hexDigitValue(text[r + 1]) * 16 + hexDigitValue(text[r + 2]);
            // The byte is stored all the same; the result tells the caller that a decoded slash or
            // zero byte is now in the text.
            if (value == '/' || value == 0) result = rvReject;
            text[w++] = static_cast<char>(value);
            r += 2;
        } else {
            // Only the '%' is copied here; the next rounds read what follows as ordinary text, so
            // %zz stays %zz.
            text[w++] = '%';
            result = rvDataError;
        }
    }
    text.resize(w);
    return result;
}

bool stopsSearch(unsigned char c, int mode) {
    switch (mode) {
    case urlFindAfterSpace: return !isWhite(c);
    case urlFindBeforeSpace: return isWhite(c);
    case urlFindSchemeChars: return !(isAlnum(c) || c == '+' || c == '-' || c == '.');
    default: return false;
    }
}

}  // namespace

ereturnvalue urlEncodeText(std::string& text, bool spaceAsPlus) {
    std::string out;
    // An escaped byte takes three characters, so this is the largest size possible.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (formValueKeeps[c]) out += ch;
        else if (c == ' ' && spaceAsPlus) out += '+';
        else appendEscaped(out, c);
    }
    text = std::move(out);
    return text.empty() ? rvEmpty : rvOK;
}

ereturnvalue urlDecodeText(std::string& text) { return decode(text, true); }

ereturnvalue urlUnescapePath(std::string& text) { return decode(text, false); }

ereturnvalue urlEscapePath(std::string_view input, std::string& output) {
    output.clear();
    output.reserve(input.size());
    for (char ch : input) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (pathKeeps[c]) output += ch;
        else appendEscaped(output, c);
    }
    return output.empty() ? rvEmpty : rvOK;
}

bool urlFindChar(std::string_view text, int32_t from, int32_t to, int32_t& position, char c,
                 int mode, bool backwards) {
    position = -1;
    // Keep the range inside the text whatever the caller passed.
    if (from < 0) from = 0;
    // For an empty text this makes to -1, and the next test returns false.
    if (to >= static_cast<int32_t>(text.size())) to = static_cast<int32_t>(text.size()) - 1;
    if (from > to) return false;
    const int32_t step = backwards ? -1 : 1;
    for (int32_t i = backwards ? to : from; i >= from && i <= to; i += step) {
        const unsigned char here = static_cast<unsigned char>(text[i]);
        // Tested before the stop rule, so a ':' can be found in a scheme search although it would
        // stop one.
        if (here == static_cast<unsigned char>(c)) {
            position = i;
            return true;
        }
        if (stopsSearch(here, mode)) return false;
    }
    return false;
}

namespace {

void removeSingleDots(std::string& path, char s) {
    const char pattern[] = {'.', s};
    for (;;) {
        const size_t hit = path.find(std::string_view(pattern, 2));
        if (hit == std::string::npos) return;
        if (hit != 0 && path[hit - 1] != s) return;
        path.erase(hit, 2);
    }
}

void removeTrailingDot(std::string& path, char s) {
    if (path == ".") path.clear();
    else if (path.size() >= 2 && path.back() == '.' && path[path.size() - 2] == s) path.pop_back();
}

// Cuts a segment together with the "/../" after it: in /a/b/../d the hit is at 4 and the separator
// before b at 2, which leaves /a/d. A separator must stand before the segment.
void removeDoubleDots(std::string& path, char s) {
    const char pattern[] = {s, '.', '.', s};
    const std::string_view needle(pattern, 4);
    size_t from = 0;
    for (;;) {
        const size_t q = path.find(needle, from);
        if (q == std::string::npos) return;
        int32_t r = -1;
        if (q >= 2 &&
            urlFindChar(path, 0, static_cast<int32_t>(q) - 2, r, s, urlFindAnywhere, true)) {
            // A ".." cannot cancel another "..", so /../../x stays as it is.
            const bool previousIsDotDot =
                static_cast<size_t>(r) + 3 == q && path[r + 1] == '.' && path[r + 2] == '.';
            if (!previousIsDotDot) {
                path.erase(static_cast<size_t>(r) + 1, q + 4 - (static_cast<size_t>(r) + 1));
                // Starts over because the cut can form a new hit further left: /a/b/../../c
                // becomes /a/../c and then /c.
                from = 0;
                continue;
            }
        }
        from = q + 1;
    }
}

void removeTrailingDoubleDot(std::string& path, char s) {
    const size_t n = path.size();
    // The shortest path that can lose a segment here has five characters: /a/.. becomes /.
    if (n < 5 || path[n - 3] != s || path[n - 2] != '.' || path[n - 1] != '.') return;
    int32_t r = -1;
    if (urlFindChar(path, 0, static_cast<int32_t>(n) - 5, r, s, urlFindAnywhere, true))
        path.resize(static_cast<size_t>(r) + 1);
}

}  // namespace

void urlRemoveDotSegments(std::string& path, char separator) {
    // Single dots must go first: in /a/b/./../c the ".." would otherwise cancel the "." and leave
    // b standing.
    removeSingleDots(path, separator);
    removeTrailingDot(path, separator);
    removeDoubleDots(path, separator);
    removeTrailingDoubleDot(path, separator);
}
