/*
 * Turns dates into text and text back into dates. The fixed-format writers fill a stack buffer
 * from left to right through the put helpers, which take a write position and return the one after
 * their output. The readers clear the object, cut the text into pieces, convert them into fields
 * and pass the outcome through finish, so a failed read leaves a cleared date, not a partly filled
 * one. The locale forms take their layout from sOSLocale, while the others have fixed layouts.
 */
#include "foundation/date_time.h"

#include <cstdlib>
#include <vector>

#include "foundation/calendar.h"
#include "foundation/string_utils.h"
#include "platform/os_locale.h"

namespace {

// The order is part of the meaning: days are numbered from Monday as 1 to Sunday as 7, and months
// from 1, both by their place in these tables.
constexpr std::string_view dayAbbreviations[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view dayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
constexpr std::string_view monthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A table entry by its 1-based number; an empty name for a number outside the
// table, so a date with fields out of range still prints safely.
template <std::size_t N>
std::string_view nameOf(const std::string_view (&table)[N], int number)
{
    return number >= 1 && number <= static_cast<int>(N) ? table[number - 1] : std::string_view();
}

// The 1-based position of the first entry equal to word ignoring case, else 0.
template <std::size_t N>
int positionOf(const std::string_view (&table)[N], std::string_view word)
{
    for (std::size_t i = 0; i < N; ++i)
        if (strCompareNoCase(table[i], word) == 0)
            return static_cast<int>(i) + 1;
    return 0;
}

// The full day name whose first characters are word, ignoring case.
int dayNamePosition(std::string_view word)
{
    // The first day that fits wins, so "T" gives Tuesday and "S" gives Saturday. An empty word
    // fits at once and gives 1.
    for (std::size_t i = 0; i < 7; ++i)
        if (word.size() <= dayNames[i].size() && strCompareNoCase(dayNames[i].substr(0, word.size()), word) == 0)
            return static_cast<int>(i) + 1;
    return 0;
}

// Two-digit years: 0-49 are 2000-2049, 50-99 are 1950-1999.
int widenYear(int year)
{
    // 94 becomes 1994 and 6 becomes 2006; negative years and those of three or more digits pass
    // through.
    if (year >= 0 && year <= 49)
        return year + 2000;
    if (year >= 50 && year <= 99)
        return year + 1900;
    return year;
}

// Writes value as printf's "%0<width>d" writes it, at out: at least width
// characters, the sign counted among them, zeros after the sign; gives the
// end. By hand, since every answer and log line writes dates, and printf
// costs more than all the rest of it.
char* putPadded(char* out, int value, int width = 1)
{
    char digits[12];
    int count = 0;
    // Negating as unsigned also works for the smallest int, whose positive counterpart does not
    // fit in an int.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits are gathered from the last to the first and written out in reverse below. The loop
    // body runs once even for 0, which therefore prints as one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *out++ = '-';
        // The sign uses up one place: -7 at width 3 gives "-07".
        --width;
    }
    for (int i = count; i < width; ++i)
        *out++ = '0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

char* putText(char* out, std::string_view text)
{
    for (const char c : text)
        *out++ = c;
    return out;
}

// "%02d:%02d:%02d"
char* putClock(char* out, int hour, int minute, int second)
{
    out = putPadded(out, hour, 2);
    *out++ = ':';
    out = putPadded(out, minute, 2);
    *out++ = ':';
    return putPadded(out, second, 2);
}

// Year, month and day, "%04d", "%02d", "%02d", with separator between.
char* putDate(char* out, int year, int month, int day, std::string_view separator)
{
    out = putPadded(out, year, 4);
    out = putText(out, separator);
    out = putPadded(out, month, 2);
    out = putText(out, separator);
    return putPadded(out, day, 2);
}

// Room for any of the forms below, whatever numbers the fields hold.
constexpr std::size_t textRoom = 160;

// hh:mm:ss into hour, minute and second; false unless there are three parts.
bool readClock(std::string_view word, sXPDateTime& date)
{
    std::vector<std::string> parts;
    // Only the number of parts is checked here; whether the values make a valid time is left to
    // validate, which parse calls afterwards.
    if (strSplit(":", word, parts, true, false, 0) != 3)
        return false;
    date.hour = strToInt(parts[0]);
    date.minute = strToInt(parts[1]);
    date.second = strToInt(parts[2]);
    return true;
}

// Sun, 06 Nov 1994 08:49:37 GMT
bool readRfc1123(const std::vector<std::string>& w, sXPDateTime& date)
{
    // parse calls this only with six words, so the indexes exist, and the length test must come
    // before the look at the fourth character. "GMT" has to match in case, while day and month
    // names do not.
    if (w[5] != "GMT" || w[0].size() != 4 || w[0][3] != ',' || w[2].size() != 3)
        return false;
    date.dayOfWeek = positionOf(dayAbbreviations, std::string_view(w[0]).substr(0, 3));
    date.day = strToInt(w[1]);
    date.month = positionOf(monthAbbreviations, w[2]);
    date.year = strToInt(w[3]);
    return readClock(w[4], date);
}

// Sun Nov  6 08:49:37 1994
bool readAsctime(const std::vector<std::string>& w, sXPDateTime& date)
{
    // Only the first three characters of the day word count. The clock stands before the year in
    // this form, hence the swapped indexes compared with readRfc1123.
    date.dayOfWeek = positionOf(dayAbbreviations, std::string_view(w[0]).substr(0, 3));
    date.month = positionOf(monthAbbreviations, w[1]);
    date.day = strToInt(w[2]);
    date.year = strToInt(w[4]);
    return readClock(w[3], date);
}

// Sunday, 06-Nov-94 08:49:37 GMT
bool readRfc850(const std::vector<std::string>& w, sXPDateTime& date)
{
    if (w[3] != "GMT")
        return false;
    const std::string_view dayWord = w[0];
    // A day word without its comma does not end the reading; dayOfWeek then stays as clear left
    // it. The same holds for the date fields when the second word does not split into three parts,
    // and validate judges the result.
    if (!dayWord.empty() && dayWord.back() == ',')
        date.dayOfWeek = dayNamePosition(dayWord.substr(0, dayWord.size() - 1));
    std::vector<std::string> parts;
    if (strSplit("-", w[1], parts, true, false, 0) == 3) {
        date.day = strToInt(parts[0]);
        date.month = positionOf(monthAbbreviations, parts[1]);
        date.year = widenYear(strToInt(parts[2]));
    }
    return readClock(w[2], date);
}

ereturnvalue finish(sXPDateTime& date, ereturnvalue result)
{
    if (result != rvOK)
        date.clear();
    return result;
}

}  // namespace

void sXPDateTime::toStandardText(std::string& text) const
{
    if (isBlank()) {
        text = "BLANK";
        return;
    }
    // "%04d/%02d/%02d %02d:%02d:%02d.%03d %d"
    char buffer[textRoom];
    // The put helpers do not check for room; textRoom must cover the longest form, which is this
    // one. Ten numbers of at most 11 characters and nine separators or signs make 119, below 160.
    char* end = putDate(buffer, year, month, day, "/");
    *end++ = ' ';
    end = putClock(end, hour, minute, second);
    *end++ = '.';
    end = putPadded(end, millisecond, 3);
    *end++ = ' ';
    end = putPadded(end, dayOfWeek);
    // The sign is the reverse of the bias: 300 minutes gives " -0500" and -90 gives " +0130". A
    // GMT date shows zeros for the digits but keeps the sign of the local bias, and with a bias of
    // 0 the suffix is left out.
    const int bias = localOffsetMinutes();
    if (bias != 0) {
        // " %c%02d%02d"
        const int magnitude = isGmt ? 0 : std::abs(bias);
        *end++ = ' ';
        *end++ = bias > 0 ? '-' : '+';
        end = putPadded(end, magnitude / 60, 2);
        end = putPadded(end, magnitude % 60, 2);
    }
    // The range gives the length, so the buffer needs no terminating zero.
    text.assign(buffer, end);
}

void sXPDateTime::toHttpText(std::string& text) const
{
    if (isBlank()) {
        text = "BLANK";
        return;
    }
    // "%s, %02d %s %04d %02d:%02d:%02d GMT"
    char buffer[textRoom];
    // Fields are written as they stand, without conversion, so the text is right only for a date
    // already held in GMT. The day name comes from dayOfWeek and is not worked out from the date.
    char* end = putText(buffer, nameOf(dayAbbreviations, dayOfWeek));
    end = putText(end, ", ");
    end = putPadded(end, day, 2);
    *end++ = ' ';
    end = putText(end, nameOf(monthAbbreviations, month));
    *end++ = ' ';
    end = putPadded(end, year, 4);
    *end++ = ' ';
    end = putClock(end, hour, minute, second);
    end = putText(end, " GMT");
    text.assign(buffer, end);
}

void sXPDateTime::toTimeText(std::string& text) const
{
    // A blank date gives an empty text here and in toDateText, not the word BLANK.
    text.clear();
    if (isBlank())
        return;
    char buffer[textRoom];
    text.assign(buffer, putClock(buffer, hour, minute, second));
}

void sXPDateTime::toDateText(std::string& text) const
{
    text.clear();
    if (isBlank())
        return;
    char buffer[textRoom];
    text.assign(buffer, putDate(buffer, year, month, day, "-"));
}

void sXPDateTime::toStamp(std::string& text) const
{
    if (isBlank()) {
        text = "0000000000:00:00:000";
        return;
    }
    // "%04d%02d%02d%02d:%02d:%02d:%03d"
    char buffer[textRoom];
    // The empty separator and the missing blank run date and hour together: 6 November 1994,
    // 08:49:37 gives "1994110608:49:37:000". With fields in their normal ranges that is 20
    // characters, the length parseStamp insists on, and such stamps sort in time order as plain
    // text.
    char* end = putDate(buffer, year, month, day, "");
    end = putClock(end, hour, minute, second);
    *end++ = ':';
    end = putPadded(end, millisecond, 3);
    text.assign(buffer, end);
}

void sXPDateTime::toLocaleText(std::string& text, int mode, bool asLocal) const
{
    text.clear();
    if (isBlank())
        return;
    // Conversion changes the fields, so it is done on a copy and the object keeps its own form.
    sXPDateTime shown(*this);
    if (asLocal && shown.isGmt)
        shown.toLocal();
    else if (!asLocal && !shown.isGmt)
        shown.toGmt();
    if (shown.isBlank())  // fields that could not be converted
        return;
    // The system's formatting refuses a day that does not exist or a time out of range.
    const bool dateFormats = calendarDateExists(shown.year, shown.month, shown.day);
    // Date and time are judged apart, so a bad time does not keep a good date from being shown,
    // nor the other way round.
    const bool timeFormats = shown.hour >= 0 && shown.hour <= 23 && shown.minute >= 0 && shown.minute <= 59
        && shown.second >= 0 && shown.second <= 59 && shown.millisecond >= 0 && shown.millisecond <= 999;
    // Mode 0 gives the date alone, 1 to 3 give date, blank and time, and any other value gives the
    // time alone.
    if (mode >= 0 && mode <= 3) {
        if (dateFormats)
            sOSLocale::appendShortDate(shown.year, shown.month, shown.day, text);
        if (mode != 0)
            text += ' ';
    }
    if (mode != 0 && timeFormats)
        sOSLocale::appendTime(shown.hour, shown.minute, shown.second, mode != 3 && mode != 6, text);
}

ereturnvalue sXPDateTime::parse(std::string_view text)
{
    clear();
    if (text.empty())
        return rvEmpty;
    std::vector<std::string> words;
    bool read = false;
    // The number of words alone picks the form, and each reader relies on it for its indexes.
    switch (strSplit(" ", text, words, true, true, 0)) {
    case 6: read = readRfc1123(words, *this); break;
    case 5: read = readAsctime(words, *this); break;
    case 4: read = readRfc850(words, *this); break;
    default: break;
    }
    // validate runs only after a successful read, and whatever it objects to is reported as
    // rvUnknownFormat.
    return finish(*this, read && validate() == rvOK ? rvOK : rvUnknownFormat);
}

ereturnvalue sXPDateTime::parseStamp(std::string_view text)
{
    clear();
    if (text.size() != 20)
        return rvUnknownFormat;
    // A stamp that begins with a blank stands for no date: it succeeds and leaves the object
    // cleared.
    if (text[0] == ' ')
        return rvOK;
    const auto field = [&](std::size_t at, std::size_t length) { return strToInt(text.substr(at, length)); };
    // The offsets skip the colons at positions 10, 13 and 16, which are not checked. In
    // "1994110608:49:37:000" the hour is at 8, the minute at 11, the second at 14 and the
    // milliseconds at 17.
    year = field(0, 4);
    month = field(4, 2);
    day = field(6, 2);
    hour = field(8, 2);
    minute = field(11, 2);
    second = field(14, 2);
    millisecond = field(17, 3);
    return finish(*this, normalise());
}

namespace {

// Date word against the short date format, piece by piece at the separator.
void readLocaleDate(std::string_view word, sXPDateTime& date)
{
    const std::string_view format = sOSLocale::shortDateFormat();
    const std::string_view separator = sOSLocale::dateSeparator();
    if (word.empty() || format.empty() || separator.empty())
        return;
    std::vector<std::string> formatParts;
    std::vector<std::string> textParts;
    const int count = strSplit(separator, format, formatParts, true, false, 0);
    // Equal counts let one index serve both lists. On a mismatch the date fields stay cleared, and
    // the verdict is left to normalise in parseLocaleText.
    if (count < 1 || strSplit(separator, word, textParts, true, false, 0) != count)
        return;
    for (int i = 0; i < count; ++i) {
        const std::string& piece = formatParts[i];
        // With the format "M/d/yyyy", the word "11/6/1994" gives month 11, day 6 and year 1994.
        // Case counts in these pieces, unlike in the time format, and a piece of another kind is
        // passed over.
        const int value = strToInt(textParts[i]);
        if (piece == "d" || piece == "dd")
            date.day = value;
        else if (piece == "M" || piece == "MM")
            date.month = value;
        else if (piece == "yy" || piece == "yyyy")
            date.year = widenYear(value);
    }
}

// A clock text ("10:09:26 PM") cut into its pieces and the designator after them.
void cutClock(std::string_view text, std::string_view separator, std::vector<std::string>& parts)
{
    std::string clock;
    std::string designator;
    strSplitFirst(text, clock, designator, " ");
    strSplit(separator, clock, parts, true, false, 0);
    // Adding the designator as the last piece lets format and text be matched by index when both
    // are cut here.
    if (!designator.empty())
        parts.push_back(designator);
}

void readLocaleTime(std::string_view rest, sXPDateTime& date)
{
    const std::string_view format = sOSLocale::timeFormat();
    const std::string_view separator = sOSLocale::timeSeparator();
    if (rest.empty() || format.empty() || separator.empty())
        return;
    std::vector<std::string> formatParts;
    std::vector<std::string> textParts;
    cutClock(format, separator, formatParts);
    cutClock(rest, separator, textParts);
    // The text may have fewer pieces than the format, such as a clock without seconds, but not
    // more, since a surplus piece would have no format piece to go with it.
    if (textParts.empty() || textParts.size() > formatParts.size())
        return;
    const std::string_view pm = sOSLocale::pmDesignator();
    const std::string_view am = sOSLocale::amDesignator();
    for (std::size_t i = 0; i < textParts.size(); ++i) {
        const std::string& piece = formatParts[i];
        const int value = strToInt(textParts[i]);
        if (strCompareNoCase(piece, "h") == 0 || strCompareNoCase(piece, "hh") == 0)
            date.hour = value;
        else if (strCompareNoCase(piece, "m") == 0 || strCompareNoCase(piece, "mm") == 0)
            date.minute = value;
        else if (strCompareNoCase(piece, "s") == 0 || strCompareNoCase(piece, "ss") == 0)
            date.second = value;
        // The designator is recognised by its text, not by its place in the format, so it still
        // works when the seconds are missing. It follows the hour, which is therefore already set:
        // 10 PM becomes 22, and 12 PM stays 12.
        if (strCompareNoCase(textParts[i], pm) == 0 && date.hour < 12)
            date.hour += 12;
        // The writer shows the first hour after midnight as 12 AM; read it back as 0.
        if (strCompareNoCase(textParts[i], am) == 0 && date.hour == 12)
            date.hour = 0;
    }
}

}  // namespace

ereturnvalue sXPDateTime::parseLocaleText(std::string_view text, bool asLocal)
{
    clear();
    if (text.empty())
        return rvEmpty;
    // Records how the text is to be understood before the fields are read; the test below relies
    // on it to convert local fields to GMT ahead of normalise.
    isGmt = !asLocal;
    std::string dateWord;
    std::string rest;
    strSplitFirst(text, dateWord, rest, " ");
    readLocaleDate(dateWord, *this);
    readLocaleTime(rest, *this);
    if (!isGmt)
        toGmt();
    return finish(*this, normalise());
}

ereturnvalue sXPDateTime::parseLocaleText(std::string_view text, int, bool asLocal)
{
    // The middle argument plays no part in reading; the locale's own formats decide which piece
    // goes to which field.
    return parseLocaleText(text, asLocal);
}
