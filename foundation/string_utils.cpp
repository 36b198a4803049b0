/*
 * Compares, searches, splits, trims, quotes and converts text, mostly with ASCII rules that ignore
 * the process's locale; only the conversions of doubles go through the C library's formatter and
 * parser. The public functions are thin layers over a few helpers: compareNoCase and equalNoCaseAt
 * do the case-blind work, findCut and findSeparator choose where text is cut, and parseInt reads
 * numbers. No state is kept between calls. Results go to strings the caller passes in, so the
 * splitters that fill strings first copy a text that lives inside one of them.
 */
#include "foundation/string_utils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_buffer.h"

namespace {

// Character classes of the "C" locale, without asking the C library.
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isUpper(c) || isLower(c); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The set that atoi skips. isTrimmed leaves out \v and \f, so the trim functions keep those two
// while splitting at white space cuts at them.
constexpr bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Bytes outside a to z, those of UTF-8 sequences included, pass unchanged, so changing case never
// changes a text's length.
constexpr char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives views the meaning of C strings: a view holding "ab", a NUL and "c" counts as "ab".
std::string_view untilNul(std::string_view text) {
    std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// True when view points into the storage of s, which an assignment to s would change.
bool refersInto(std::string_view view, const std::string& s) {
    const char* begin = s.data();
    return !view.empty() && view.data() >= begin && view.data() <= begin + s.size();
}

// Case-blind comparison of at most n bytes, stopping at a NUL, as strncasecmp.
int compareNoCase(std::string_view a, std::string_view b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Past its end a text reads as 0, so the shorter one sorts first: "ab" against "abc" gives
        // 0 - 99. The unsigned cast puts bytes above 127 after the letters instead of below 0.
        int ca = i < a.size() ? static_cast<unsigned char>(toLower(a[i])) : 0;
        int cb = i < b.size() ? static_cast<unsigned char>(toLower(b[i])) : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

bool equalNoCaseAt(std::string_view text, std::size_t at, std::string_view needle) {
    // A needle that would run past the end is no match, which keeps the loop inside text. An empty
    // needle matches at any position up to the end.
    if (at + needle.size() > text.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (toLower(text[at + i]) != toLower(needle[i])) return false;
    return true;
}

std::string_view withoutDoubleQuotes(std::string_view text) {
    // The length test keeps a lone quote character from serving as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

int toPosition(std::size_t at) {
    // Also turns a position beyond the int range into -1, since the public functions return int.
    return at == std::string_view::npos || at > INT_MAX ? -1 : static_cast<int>(at);
}

// Where strSplitFirst and strSplitFirstQuoted cut, and how much the cut removes.
struct sCut {
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
};

sCut findCut(std::string_view text, std::string_view separator, bool quoted) {
    // The plain case can use the library search. An empty separator, here and below, means one
    // blank or tab.
    if (!quoted && !separator.empty()) {
        std::size_t at = text.find(separator);
        return at == std::string_view::npos ? sCut{} : sCut{at, separator.size()};
    }
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A quote only switches the state and is never tried as the start of a separator. An
        // unclosed quote hides every separator after it.
        if (quoted && text[i] == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes) continue;
        if (separator.empty()) {
            if (isBlankOrTab(text[i])) return {i, 1};
        } else if (text.compare(i, separator.size(), separator) == 0) {
            // The match is case-sensitive, unlike the quoted search in findSeparator.
            return {i, separator.size()};
        }
    }
    return {};
}

bool splitFirst(std::string_view text, std::string& head, std::string& rest, std::string_view separator,
                bool quoted) {
    std::string copy;
    // Assigning head would change the text before rest is taken from it, as when a caller passes
    // the same string as text and rest to peel off one piece per call.
    if (refersInto(text, head) || refersInto(text, rest)) {
        copy.assign(text);
        text = copy;
    }
    sCut cut = findCut(text, separator, quoted);
    if (cut.at == std::string_view::npos) {
        head.assign(text);
        rest.clear();
        return false;
    }
    // Only the cut itself is dropped: "a=b=c" with "=" gives head "a" and rest "b=c". With no cut,
    // head gets the whole text.
    head.assign(text.substr(0, cut.at));
    rest.assign(text.substr(cut.at + cut.length));
    return true;
}

// The next separator at or after start for strSplit; npos when there is none.
std::size_t findSeparator(std::string_view text, std::size_t start, std::string_view separator, bool plain) {
    if (plain) {
        if (!separator.empty()) return text.find(separator, start);
        for (std::size_t i = start; i < text.size(); ++i)
            if (isWhite(text[i])) return i;
        return std::string_view::npos;
    }
    // Each call may begin outside quotes because strSplit resumes just behind a separator, and
    // those are found only outside quotes.
    bool inQuotes = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes) continue;
        // Quoted mode ignores the separator's case, so "x" also cuts at "X"; the plain search
        // above is exact.
        if (separator.empty() ? isWhite(text[i]) : equalNoCaseAt(text, i, separator)) return i;
    }
    return std::string_view::npos;
}

// Parses as atoi does (white space, sign, digits), saturating at the int range.
int parseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhite(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // One more than INT_MAX, so that the magnitude of INT_MIN, 2147483648, can still be held
    // before the sign is applied.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at every digit keeps the next multiplication near 21 thousand million, far
        // inside long long, however many digits follow.
        if (value > limit) value = limit;
    }
    if (negative) return static_cast<int>(-value);  // -limit is INT_MIN
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

int strCompare(std::string_view a, std::string_view b) {
    int result = untilNul(a).compare(untilNul(b));  // char_traits<char> compares as unsigned bytes
    // Callers get exactly -1, 0 or 1, whatever size of difference the library reports.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int strCompareNoCase(std::string_view a, std::string_view b) {
    // The bound lies past both texts, so the comparison ends at a difference, a NUL or the common
    // end. The result is a byte difference, of which the sign gives the order.
    return compareNoCase(a, b, std::max(a.size(), b.size()) + 1);
}

int strCompareNoCaseN(std::string_view a, std::string_view b, int n) {
    return n < 1 ? 0 : compareNoCase(a, b, static_cast<std::size_t>(n));
}

// One pair of double quotes around either text is ignored, so "abc" with its quotes equals abc
// without them.
bool strEqualUnquoted(std::string_view a, std::string_view b, bool ignoreCase) {
    a = withoutDoubleQuotes(a);
    b = withoutDoubleQuotes(b);
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    // The sizes are equal here, so a match at 0 covers both texts completely.
    return equalNoCaseAt(a, 0, b);
}

int strFind(std::string_view text, std::string_view needle) {
    // An empty needle is never found here, whereas strFindNoCase finds it at 0.
    if (text.empty() || needle.empty() || needle.size() > text.size()) return -1;
    return toPosition(text.find(needle));
}

int strFindNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return -1;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (equalNoCaseAt(text, at, needle)) return toPosition(at);
    return -1;
}

int strFindLast(std::string_view text, std::string_view needle) {
    if (text.empty() || needle.empty() || needle.size() > text.size()) return -1;
    return toPosition(text.rfind(needle));
}

void strToUpperCase(std::string_view source, std::string& destination) {
    destination.assign(source);
    strMakeUpper(destination);
}

void strToLowerCase(std::string_view source, std::string& destination) {
    destination.assign(source);
    for (char& c : destination) c = toLower(c);
}

void strMakeUpper(std::string& text) {
    for (char& c : text) c = toUpper(c);
}

// Each run of letters gets one capital and the rest small: "hELLO wORLD" becomes "Hello World".
// Digits and apostrophes also end a run, so "don't" becomes "Don'T".
void strCapitalise(std::string& text) {
    bool runStart = true;
    for (char& c : text) {
        if (!isLetter(c)) {
            runStart = true;
            continue;
        }
        c = runStart ? toUpper(c) : toLower(c);
        runStart = false;
    }
}

bool strSplitFirst(std::string_view text, std::string& head, std::string& rest, std::string_view separator) {
    return splitFirst(text, head, rest, separator, false);
}

bool strSplitFirstQuoted(std::string_view text, std::string& head, std::string& rest,
                         std::string_view separator) {
    return splitFirst(text, head, rest, separator, true);
}

int strSplit(std::string_view separator, std::string_view text, std::vector<std::string>& parts, bool plain,
             bool skipEmpty, int limit) {
    std::string copy;
    // parts.clear() below would destroy a text that is a view of one of the old parts, so such a
    // text is copied first.
    for (const std::string& part : parts) {
        if (refersInto(text, part)) {
            copy.assign(text);
            text = copy;
            break;
        }
    }
    parts.clear();
    if (text.empty()) return 0;
    // White space is cut one character at a time, so two blanks in a row enclose an empty part
    // unless skipEmpty is set.
    const std::size_t step = separator.empty() ? 1 : separator.size();
    std::size_t start = 0;
    int partNumber = 1;
    for (;;) {
        // The last permitted part takes all that remains, separators included: "a,b,c" with limit
        // 2 gives "a" and "b,c". A limit below 1 means none.
        std::size_t at = (limit >= 1 && partNumber >= limit) ? std::string_view::npos
                                                             : findSeparator(text, start, separator, plain);
        if (at == std::string_view::npos) {
            // A text ending in a separator leaves start at its size: "a," gives "a" and an empty
            // part, or just "a" with skipEmpty.
            if (start < text.size() || !skipEmpty) parts.emplace_back(text.substr(std::min(start, text.size())));
            break;
        }
        // Skipped empty parts do not count towards the limit.
        if (at > start || !skipEmpty) {
            parts.emplace_back(text.substr(start, at - start));
            ++partNumber;
        }
        start = at + step;
    }
    return static_cast<int>(parts.size());
}

int strSplitViews(std::string_view separator, std::string_view text, std::span<std::string_view> parts,
                  bool skipEmpty) {
    // The size of parts is the limit. The parts written are views into text, so text must outlive
    // their use; entries past the returned count keep their old values.
    const auto limit = static_cast<int>(parts.size());
    if (text.empty() || limit == 0) return 0;
    const std::size_t step = separator.empty() ? 1 : separator.size();
    std::size_t start = 0;
    int count = 0;
    for (;;) {
        // One free slot left means the rest goes there unsplit, which also keeps count inside
        // parts.
        const std::size_t at =
            count + 1 >= limit ? std::string_view::npos : findSeparator(text, start, separator, true);
        if (at == std::string_view::npos) {
            if (start < text.size() || !skipEmpty) parts[count++] = text.substr(std::min(start, text.size()));
            return count;
        }
        if (at > start || !skipEmpty) parts[count++] = text.substr(start, at - start);
        start = at + step;
    }
}

ereturnvalue bufferGetLine(const sXPByteBuffer& buffer, int& position, std::string& line) {
    line.clear();
    const int size = buffer.size();
    if (buffer.isEmpty() || size < 1 || position >= size) return rvEOF;
    const char* data = buffer.data();
    int at = position < 0 ? 0 : position;
    int end = at;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    ereturnvalue result = rvEmpty;
    if (end > at) {
        line.assign(data + at, static_cast<std::size_t>(end - at));
        result = rvOK;
    }
    // The last line without a line end comes back with rvEOF although line may hold text, so
    // callers look at line before they stop. After "a\nb", the first call gives "a" with rvOK, the
    // second "b" with rvEOF.
    if (end == size) {
        position = size;
        return rvEOF;
    }
    // CR LF is one line end; a CR or LF alone is one too. Without this step CR LF would yield an
    // extra empty line.
    if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ++end;
    position = end + 1;
    return result;
}

// A negative start counts as 0 and a negative count means up to the end; a count beyond the end is
// cut short. From "abcdef", start 2 and count 3 give "cde".
void strSubstr(std::string_view source, std::string& destination, int start, int count) {
    std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (from >= source.size() || count == 0) {
        destination.clear();
        return;
    }
    std::size_t length = count < 0 ? std::string_view::npos : static_cast<std::size_t>(count);
    destination.assign(source.substr(from, length));
}

std::string& strTrimLeft(std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isTrimmed(text[i])) ++i;
    text.erase(0, i);
    return text;
}

std::string& strTrimRight(std::string& text) {
    std::size_t n = text.size();
    while (n > 0 && isTrimmed(text[n - 1])) --n;
    text.resize(n);
    return text;
}

// Trimming the right end first leaves fewer characters for the erase on the left to move.
std::string& strTrimBoth(std::string& text) { return strTrimLeft(strTrimRight(text)); }

// Copies nothing: the result points into the caller's text and is valid only as long as that is.
std::string_view strTrimmedView(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

// Removes one matching outer pair, double or single; inner quotes and mixed pairs stay.
void strUnquote(std::string& text) {
    if (text.empty()) return;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    } else if (text.front() == '\'' && text.back() == '\'') {
        // One single-quote character is both the opening and the closing one.
        text = text.size() == 1 ? std::string() : text.substr(1, text.size() - 2);
    }
}

void strQuote(std::string& text, bool skipIfQuoted, bool onlyIfBlank) {
    // Empty text stays empty rather than becoming a pair of quotes.
    if (text.empty()) return;
    if (skipIfQuoted && text.size() >= 2 && text.front() == '"' && text.back() == '"') return;
    // Only a space counts as a blank here; a tab alone does not bring quotes.
    if (onlyIfBlank && text.find(' ') == std::string::npos) return;
    text.insert(text.begin(), '"');
    text.push_back('"');
}

void strEnsureTrailingBackslash(std::string& text) {
    // The character tested and added is '/', and empty text becomes "/".
    if (text.empty() || text.back() != '/') text.push_back('/');
}

void intToString(std::string& destination, int value) {
    destination.clear();
    strAppendInt(destination, value);
}

void strAppendInt(std::string& destination, int value) {
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char digits[16];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    destination.append(digits, end);
}

void doubleToString(std::string& destination, double value) {
    // Sized from the formatter's own count: "%f" of a large double runs past 300 characters.
    char text[64];
    // The returned length is that of the full text even when the array was too small, which tells
    // the last branch how much to reserve.
    int length = std::snprintf(text, sizeof text, "%f", value);
    if (length < 0) {
        destination.clear();
    } else if (static_cast<std::size_t>(length) < sizeof text) {
        destination.assign(text, static_cast<std::size_t>(length));
    } else {
        destination.assign(static_cast<std::size_t>(length), '\0');
        // The extra byte is for the terminating NUL, which lands on the string's own terminator.
        std::snprintf(destination.data(), destination.size() + 1, "%f", value);
    }
}

int strToInt(std::string_view text) { return text.empty() ? 0 : parseInt(text); }

double strToDouble(std::string_view text) {
    if (text.empty()) return 0.0;
    char small[64];
    std::string large;
    const char* terminated;
    // strtod needs a terminating NUL, which a view need not have. Up to 63 characters fit the
    // array with it; longer text goes through a string.
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        terminated = small;
    } else {
        large.assign(text);
        terminated = large.c_str();
    }
    // Trailing text is ignored, so "1.5x" gives 1.5, and text without a number gives 0. The
    // decimal point follows the process's locale.
    return std::strtod(terminated, nullptr);
}

bool strToUnsigned(std::string_view text, int& value) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    // Digits beyond the int range still succeed, with value held at INT_MAX. On failure value is
    // left untouched.
    value = parseInt(text);
    return true;
}

bool strIsPositiveInt(std::string_view text, bool /*flag*/) {
    // Nine digits reach at most 999999999, so accepted text always fits an int. "0" is accepted,
    // and a sign is not.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool clampToRange(int& value, int min, int max) {
    if (value < min) {
        value = min;
        return false;
    }
    // A max below min means no upper limit: 50 with min 0 and max -1 stays 50. The result is true
    // when value was left as it was.
    if (value <= max || max < min) return true;
    value = max;
    return false;
}

int hexDigitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // The same answer as for '0', so a caller that must tell them apart checks the character
    // first.
    return 0;
}

char hexDigit(int value) {
    if (value >= 1 && value <= 9) return static_cast<char>('0' + value);
    if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
    // Covers 0 and every value outside 0 to 15, so a caller passes one four-bit group at a time.
    return '0';
}
